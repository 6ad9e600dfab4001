#pragma once
// List: a growable array of fixed-size elements, embedded by value in its
// owner. Storage grows and shrinks linearly, 64 elements per step.

#include <cstdint>

struct List {
    void* data;           // owned; null until the first add
    int32_t elements;     // number of elements stored
    int32_t element_size; // bytes per element; 0 = never created
    int32_t mem_size;     // bytes of storage recorded as allocated
};

constexpr int LIST_STEP = 64; // elements per growth or shrink step

void list_create(List* list, int element_size);
// True once list_create has run (a zeroed List is not created).
bool list_created(const List* list);
int list_size(const List* list);
// Address of element i; no bounds check; valid until the next add, remove or clear.
void* list_get(const List* list, int i);
// Copies element_size bytes from element to the end; returns the stored copy.
void* list_add(List* list, const void* element);
// Removes element i keeping the order of the rest; no bounds check.
void list_remove(List* list, int i);
void list_clear(List* list);

/*
 * Keeps elements packed in one heap block that realloc may move. mem_size, in bytes, decides when
 * an add must grow the block and when a removal may shrink it, both by LIST_STEP elements.
 * list_create must come first, because every size and address is computed from element_size.
 */
#include "base/list.h"

#include <cstdlib>
#include <cstring>

#include "base/fatal.h"

void list_create(List* list, int element_size) {
    list->data = nullptr;
    list->elements = 0;
    list->element_size = element_size;
    list->mem_size = 0;
}

bool list_created(const List* list) { return list->element_size > 0; }

int list_size(const List* list) { return list->elements; }

void* list_get(const List* list, int i) {
    return static_cast<uint8_t*>(list->data) + static_cast<size_t>(i) * list->element_size;
}

void* list_add(List* list, const void* element) {
    // With 4-byte elements, 64 of them fill 256 bytes; the next needs 260, so storage grows to
    // 512.
    if (list->mem_size < (list->elements + 1) * list->element_size) {
        list->mem_size += LIST_STEP * list->element_size;
        void* grown = realloc(list->data, list->mem_size);
        CHECK_ALLOCATION_NAMED(grown, "list_add");
        list->data = grown;
    }
    void* slot = static_cast<uint8_t*>(list->data) + static_cast<size_t>(list->elements) * list->element_size;
    memcpy(slot, element, list->element_size);
    list->elements++;
    return slot;
}

void list_remove(List* list, int i) {
    const int n = list->elements;
    const int s = list->element_size;
    uint8_t* base = static_cast<uint8_t*>(list->data);
    // The source and target overlap, which memmove allows. Removing the last element moves zero
    // bytes.
    memmove(base + static_cast<size_t>(i) * s, base + static_cast<size_t>(i + 1) * s,
            static_cast<size_t>(n - i - 1) * s);
    list->elements--;
    // Shrink only when more than 96 elements' worth of room is free.
    if (list->mem_size - LIST_STEP * s > 0 && n * s < list->mem_size - 96 * s) {
        // n still counts the removed element: with 4-byte elements and 512 bytes recorded, the
        // shrink to 256 happens once n is 31, as 124 < 128.
        void* shrunk = realloc(list->data, list->mem_size - LIST_STEP * s);
        CHECK_ALLOCATION_NAMED(shrunk, "list_remove");
        list->data = shrunk;
        list->mem_size -= LIST_STEP * s;
    }
}

void list_clear(List* list) {
    void* room = realloc(list->data, static_cast<size_t>(LIST_STEP) * list->element_size);
    CHECK_ALLOCATION_NAMED(room, "list_clear");
    list->data = room;
    list->elements = 0;
    // Recording 0 although one step is allocated makes the next add call realloc for that same
    // size.
    list->mem_size = 0;
}

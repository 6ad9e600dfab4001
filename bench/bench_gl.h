#pragma once
// The GL benchmarks' context: one hidden 800 x 600 window, made current once
// for the whole run and shared by every benchmark that draws.

#include <GLFW/glfw3.h>

#include "render/glx.h"

// False without a display (the benchmark then reports an error).
inline bool bench_gl_context() {
    if (glfwGetCurrentContext())
        return true;
    if (!glfwInit())
        return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "stonewick_bench", nullptr, nullptr);
    if (!window)
        return false;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glx_init();
    return true;
}

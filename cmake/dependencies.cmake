# Every library comes from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(OpenAL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_path(LODEPNG_INCLUDE_DIR lodepng.h REQUIRED)
find_library(LODEPNG_LIBRARY lodepng REQUIRED)

# Every third-party library at once, for our tools that are not built on the floors.
add_library(sw_external INTERFACE)
target_include_directories(sw_external INTERFACE ${OPENAL_INCLUDE_DIR} ${LODEPNG_INCLUDE_DIR})
target_link_libraries(sw_external INTERFACE
  glfw OpenGL::GL ${OPENAL_LIBRARY} nlohmann_json::nlohmann_json
  PkgConfig::ENET PkgConfig::DEFLATE PkgConfig::INIH PkgConfig::SNDFILE PkgConfig::STB
  ${LODEPNG_LIBRARY} ZLIB::ZLIB Threads::Threads)

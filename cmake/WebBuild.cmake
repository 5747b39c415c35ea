# Set-up of the browser build (emscripten): no threads, no system libraries
# but the header-only ones, exceptions caught as on the desktop.

# nlohmann json and toml++ from the system, through a folder holding only
# them: the system's include folder itself would bring in glibc's headers.
set(POROMINA_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only/include)
file(MAKE_DIRECTORY ${POROMINA_HEADER_ONLY_DIR})
foreach(library nlohmann toml++)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "the browser build needs /usr/include/${library} (Debian: nlohmann-json3-dev, libtomlplusplus-dev)")
  endif()
  file(CREATE_LINK /usr/include/${library} ${POROMINA_HEADER_ONLY_DIR}/${library} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${POROMINA_HEADER_ONLY_DIR})
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
target_include_directories(tomlplusplus::tomlplusplus SYSTEM INTERFACE ${POROMINA_HEADER_ONLY_DIR})
target_compile_definitions(tomlplusplus::tomlplusplus INTERFACE TOML_HEADER_ONLY=1)

# The standard's <coroutine> over the library's experimental one.
if(NOT EXISTS ${EMSCRIPTEN_SYSROOT}/include/c++/v1/coroutine)
  include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web-compat)
  add_compile_options(-Wno-deprecated-experimental-coroutine)
endif()

# Built without -pthread: the libraries that name the thread library get nothing.
add_library(Threads::Threads INTERFACE IMPORTED)

# The settings file reader and a locale fallback catch exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The stores in memory only, until the browser's storage is there.
add_library(poromina_prefs STATIC
  ${CMAKE_SOURCE_DIR}/platform/prefs/MemoryPrefsStore.cpp
  ${CMAKE_SOURCE_DIR}/platform/prefs/PrefsStore.cpp
  ${CMAKE_SOURCE_DIR}/platform/prefs/PrefsValidation.cpp
  ${CMAKE_SOURCE_DIR}/platform/prefs/PrefsValue.cpp)
target_link_libraries(poromina_prefs PRIVATE poromina_warnings)
target_compile_definitions(poromina_prefs INTERFACE POROMINA_WEB_MEMORY_PREFS=1)

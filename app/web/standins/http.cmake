# An HTTP client whose every request fails at once, until the fetch-based one is there.
add_library(poromina_http STATIC
  ${CMAKE_SOURCE_DIR}/platform/http/HttpRequest.cpp
  ${CMAKE_SOURCE_DIR}/app/web/standins/HttpStandIn.cpp)
target_link_libraries(poromina_http PRIVATE poromina_warnings)

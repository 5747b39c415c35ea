# No picture decoding, until the browser's decoder is there: the house advert is left out.
add_library(poromina_image STATIC ${CMAKE_SOURCE_DIR}/app/web/standins/ImageStandIn.cpp)
target_link_libraries(poromina_image PUBLIC poromina_platform PRIVATE poromina_warnings)

# No adverts until the thread-free simulated provider is there.
add_library(poromina_ads INTERFACE)
target_compile_definitions(poromina_ads INTERFACE POROMINA_WEB_NO_ADS=1)

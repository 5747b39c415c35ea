# The session without the earlier versions' decryption (OpenSSL): nothing in
# the browser was stored by an earlier version, so no value is carried over.
target_sources(poromina_game PRIVATE
  ${CMAKE_SOURCE_DIR}/session/LegacyKeyFile.cpp
  ${CMAKE_SOURCE_DIR}/session/LegacyValues.cpp
  ${CMAKE_SOURCE_DIR}/session/MainThreadHandOver.cpp
  ${CMAKE_SOURCE_DIR}/session/NativeLinkCalls.cpp
  ${CMAKE_SOURCE_DIR}/session/SingletonScript.cpp
  ${CMAKE_SOURCE_DIR}/session/SingletonScriptAds.cpp
  ${CMAKE_SOURCE_DIR}/session/ZConversionExtensions.cpp
  ${CMAKE_SOURCE_DIR}/app/web/standins/SessionStandIn.cpp
)

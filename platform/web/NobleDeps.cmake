# Makes sure the noble libraries and the bundler are installed beside
# platform/web's package-lock.json (npm ci, once); POROMINA_NOBLE_READY says
# whether the libraries are.
set(POROMINA_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
set(POROMINA_NOBLE_READY FALSE)
if(NOT EXISTS ${POROMINA_WEB_DIR}/node_modules/@noble/ciphers/aes.js OR
   NOT EXISTS ${POROMINA_WEB_DIR}/node_modules/@noble/hashes/hkdf.js OR
   NOT EXISTS ${POROMINA_WEB_DIR}/node_modules/.bin/esbuild)
  find_program(POROMINA_NPM npm)
  if(POROMINA_NPM)
    message(STATUS "Installing the browser build's crypto library (npm ci in platform/web)")
    execute_process(COMMAND ${POROMINA_NPM} ci --no-audit --no-fund
                    WORKING_DIRECTORY ${POROMINA_WEB_DIR} RESULT_VARIABLE npm_result OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0)
      message(WARNING "npm ci in platform/web failed (${npm_result}): the browser's crypto library is missing")
    endif()
  endif()
endif()
if(EXISTS ${POROMINA_WEB_DIR}/node_modules/@noble/ciphers/aes.js AND
   EXISTS ${POROMINA_WEB_DIR}/node_modules/@noble/hashes/hkdf.js)
  set(POROMINA_NOBLE_READY TRUE)
endif()

# Assembles the served web root (run with cmake -P at build time): the page,
# its script, the game's code, and the assets with a list of them. The
# vendor scripts are copied into vendor/ by their own target.
#   SOURCE_DIR  the repository        ROOT     the web root to fill
#   PAGE        the configured page   APP_JS   poromina.js (poromina.wasm beside it)
file(MAKE_DIRECTORY ${ROOT})
get_filename_component(app_dir ${APP_JS} DIRECTORY)
file(COPY_FILE ${PAGE} ${ROOT}/index.html ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE_DIR}/app/web/page.js ${ROOT}/page.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${APP_JS} ${ROOT}/poromina.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${app_dir}/poromina.wasm ${ROOT}/poromina.wasm ONLY_IF_DIFFERENT)

# The assets as they are in the repository; files gone from it go here too.
file(REMOVE_RECURSE ${ROOT}/assets)
file(COPY ${SOURCE_DIR}/assets DESTINATION ${ROOT})
# The names the page loads: every file of a kind, without its extension.
function(json_names folder extension out)
  file(GLOB files RELATIVE ${folder} ${folder}/*.${extension})
  list(SORT files)
  set(names "")
  foreach(f ${files})
    string(REGEX REPLACE "\\.${extension}$" "" stem ${f})
    list(APPEND names "\"${stem}\"")
  endforeach()
  list(JOIN names ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()
json_names(${SOURCE_DIR}/assets/sprites png sprites)
json_names(${SOURCE_DIR}/assets/sound ogg sounds)
file(WRITE ${ROOT}/assets/manifest.json "{\n  \"sprites\": ${sprites},\n  \"sounds\": ${sounds}\n}\n")

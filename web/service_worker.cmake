# cmake -DSITE=... -DTEMPLATE=... -P service_worker.cmake
# Writes SITE/service-worker.js from TEMPLATE with the list of the site's
# files and a hash of their names and contents, so that the cache's name
# changes with any file. Run after every page of the site is built; leaves
# the file as it is when nothing changed.
file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names service-worker.js)
list(SORT names)
set(SITE_FILES "")
set(contents "")
foreach(name IN LISTS names)
  if(IS_DIRECTORY ${SITE}/${name})
    continue()
  endif()
  file(SHA256 ${SITE}/${name} file_hash)
  string(APPEND contents "${name} ${file_hash}\n")
  if(SITE_FILES)
    string(APPEND SITE_FILES ", ")
  endif()
  string(APPEND SITE_FILES "'${name}'")
endforeach()
string(SHA256 content_hash "${contents}")
string(SUBSTRING ${content_hash} 0 16 CONTENT_HASH)
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)

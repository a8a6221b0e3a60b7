# cmake -DSCDOC=... -DSOURCE=name.6.scd -DPAGE=name.6 -P render_page.cmake
# Turns the scdoc source of one manual page into roff (PAGE) and compresses
# that as installed pages are (PAGE.gz, no time stamp). A source line
# "%include FILE" stands for the text of FILE beside it, so that the three
# programs' pages share their common sections.
file(READ "${SOURCE}" source_text)
get_filename_component(source_dir "${SOURCE}" DIRECTORY)
string(REGEX MATCHALL "%include [^\n]+" includes "${source_text}")
foreach(include IN LISTS includes)
  string(REPLACE "%include " "" included_name "${include}")
  file(READ "${source_dir}/${included_name}" included_text)
  string(REPLACE "${include}\n" "${included_text}" source_text "${source_text}")
endforeach()
file(WRITE "${PAGE}.scd" "${source_text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE "${PAGE}.scd" OUTPUT_FILE "${PAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc could not turn ${SOURCE} into ${PAGE}")
endif()
execute_process(COMMAND gzip -9 -n -f -k "${PAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${PAGE}")
endif()

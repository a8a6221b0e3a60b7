# cmake [-DEMULATOR=...] -DMAKE_ICON=... -DCOMPARE=... -DPICTURE=... -DSIZE=... -DICON=... -DOUTPUT=... -P check_web_icon.cmake
# Fails when a web page's icon, kept in the sources because the browser
# build cannot run make_icon, is no longer the package's icon of the same
# picture and size, pixel for pixel.
execute_process(COMMAND ${EMULATOR} ${MAKE_ICON} ${PICTURE} ${SIZE} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_icon ${PICTURE} ${SIZE} ended with status ${status}")
endif()
execute_process(COMMAND ${COMPARE} -metric AE ${OUTPUT} ${ICON} null: RESULT_VARIABLE status ERROR_VARIABLE differing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ICON} differs from the package's icon in ${differing} pixels: "
                      "remake it with make_icon ${PICTURE} ${SIZE} ${ICON}")
endif()

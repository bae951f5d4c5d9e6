# Writes the bash completion of TOOL to OUTPUT: the tool prints it from its
# own option list, so the completion offers what the tool accepts.
execute_process(COMMAND ${TOOL} --bash-completion OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE STATUS)
if(NOT STATUS EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${TOOL} --bash-completion failed: ${STATUS}")
endif()

# Runs check-abi.sh compare OLD NEW and fails unless it exits with STATUS and
# its report matches REPORT.
execute_process(COMMAND bash ${CHECK} compare ${OLD} ${HEADERS} ${NEW} ${HEADERS}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "check-abi.sh exited ${status}, expected ${STATUS}")
endif()
if(NOT out MATCHES "${REPORT}")
  message(FATAL_ERROR "the report does not say: ${REPORT}")
endif()

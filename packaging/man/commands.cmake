# Writes the help2man include of tarvel-protect: STATIC, then a COMMANDS section with the
# --help of every command that `PROGRAM --help` lists, as it stands.
#   cmake -DPROGRAM=... -DSTATIC=... -DOUTPUT=... -P commands.cmake

# Text as roff that keeps its lines: backslashes escaped, no line read as a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE main RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
string(REGEX MATCH "Commands:\n(  [a-z]+ [^\n]*\n)+" listed "${main}")
string(REGEX MATCHALL "\n  [a-z]+" names "${listed}")
file(READ ${STATIC} text)
string(APPEND text "\n[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
  endif()
  as_roff("${help}" help)
  string(APPEND text ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
if(NOT names)
  message(FATAL_ERROR "${PROGRAM} --help lists no commands")
endif()
file(WRITE ${OUTPUT} "${text}")

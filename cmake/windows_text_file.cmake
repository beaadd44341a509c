# Writes a text file for Windows readers, with CR LF line ends: OUTPUT from
# INPUT, which is a manual page rendered as plain text when GROFF is given.
#   cmake -DINPUT=... -DOUTPUT=... [-DGROFF=/usr/bin/groff] -P windows_text_file.cmake

if(GROFF)
  # Plain ASCII without bold or underline overstrikes, no hyphenation.
  execute_process(
    COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 -rLL=78n ${INPUT}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

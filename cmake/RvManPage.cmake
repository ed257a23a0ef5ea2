# cmake -DSCDOC=scdoc -DIN=page.1.scd -DOUT=page.1 -P RvManPage.cmake
#
# scdoc opens every paragraph, heading and indented block with its own .P,
# which leaves empty paragraphs behind that mandoc -Tlint warns about; the
# page reads the same without them.  The output is written under a
# temporary name and renamed, so a failed run never leaves half a page.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
set(previous "")
while(NOT previous STREQUAL text)
  set(previous "${text}")
  # A paragraph break before the end of an indented block belongs after it.
  string(REGEX REPLACE "\n\\.P\n\\.RE\n" "\n.RE\n.P\n" text "${text}")
  # No paragraph break right before a heading, another break or the end.
  string(REGEX REPLACE "\n\\.P\n(\\.SH |\\.P\n)" "\n\\1" text "${text}")
  string(REGEX REPLACE "\n\\.P\n$" "\n" text "${text}")
  # Nor right after the title or a heading.
  string(REGEX REPLACE "(\n\\.(TH|SH) [^\n]*\n)\\.P\n" "\\1" text "${text}")
endwhile()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")

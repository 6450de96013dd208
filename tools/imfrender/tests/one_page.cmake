# imfrender --page 4 --dpi 30 writes OUT-4.png alone: the landscape page of
# pixels.imf, A4 at 30 dpi turned (351 x 248 pixels), and a PDF of one page.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${IMFRENDER} --page 4 --dpi 30 --png ${OUT}/page --pdf ${OUT}/page.pdf
                        ${JOURNAL}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "imfrender failed: ${output}")
endif()
file(GLOB pngs RELATIVE ${OUT} ${OUT}/*.png)
if(NOT pngs STREQUAL "page-4.png")
  message(FATAL_ERROR "expected page-4.png alone, got: ${pngs}")
endif()
# The PNG header's IHDR chunk holds the width and height at bytes 16-23.
file(READ ${OUT}/page-4.png header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "0000015f000000f8")
  message(FATAL_ERROR "page-4.png is not 351 x 248 pixels (IHDR size ${size})")
endif()
file(READ ${OUT}/page.pdf pdf)
string(REGEX MATCHALL "/Type /Page[^s]" pages "${pdf}")
list(LENGTH pages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "page.pdf holds ${count} pages")
endif()

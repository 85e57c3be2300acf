# qinghe-page --mode N prints exactly the result-box text, and without a mode the body text and the
# cells with CR LF as \n and tab as \t: run on small pages, compared byte for byte.
# Called as cmake -DTOOL=<qinghe-page> -DWORK=<scratch folder> -P page_modes.cmake.
set(message "请输入正确的查询信息")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/station.html
  "<html><body><p>首页</p><table><tr><th>线路</th></tr><tr><td>1路</td><td>甲-乙经</td><td>x</td></tr></table></body></html>")
file(WRITE ${WORK}/marked.html "<html><body><p>首页-相关信息a-b[返程方案]复制此结果</p></body></html>")
file(WRITE ${WORK}/header_only.html "<html><body><p>青禾公交查询首页-线路复制此结果</p></body></html>")

# An answer far longer than the tool's output buffer, with characters of one to four bytes.
string(REPEAT "a路é😀" 20000 long)
file(WRITE ${WORK}/long.html "<html><body><p>首页-相关信息${long}复制此结果</p></body></html>")

file(WRITE ${WORK}/cells.html "<html><body><p>a\tb</p><table><tr><td>1路😀</td><th>x</th></tr></table></body></html>")

function(expect page mode expected)
  # Through files: execute_process would turn the CR LF of the output into LF.
  if(mode STREQUAL "")
    set(args --charset utf-8)
  else()
    set(args --mode ${mode} --charset utf-8)
  endif()
  execute_process(COMMAND ${TOOL} ${args} ${WORK}/${page}
                  OUTPUT_FILE ${WORK}/out.txt RESULT_VARIABLE rc)
  file(WRITE ${WORK}/expected.txt "${expected}")
  file(READ ${WORK}/out.txt got HEX)
  file(READ ${WORK}/expected.txt want HEX)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    message(SEND_ERROR "${page} --mode ${mode}: exit ${rc}, bytes ${got}, expected ${want}")
  endif()
endfunction()

# The station answer starts with its first cell; a page without markers gives the message.
expect(station.html 2 "线路\r\n\r\n1路\r\n\r\n甲→乙经\r\n\r\n")
expect(station.html 0 "${message}")
expect(marked.html 0 "a-b")
expect(marked.html 1 "a→b[返程方案]")
expect(long.html 0 "${long}")
# Without the start marker the text before the end marker is the page's header, not an answer.
expect(header_only.html 1 "${message}")
# Output that cannot be written all (a full disk) is an error, not a shorter text: short and long.
if(EXISTS /dev/full)
  foreach(page station.html long.html)
    execute_process(COMMAND ${TOOL} --mode 0 --charset utf-8 ${WORK}/${page} OUTPUT_FILE /dev/full
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "cannot write")
      message(SEND_ERROR "${page} to a full disk: exit ${rc}, said '${err}'")
    endif()
  endforeach()
endif()
# Without a mode: the body's line break and the cell boundary escaped, a character beyond the BMP whole.
expect(cells.html "" "#BODY\na b\\n1路😀\\tx\n#CELLS\nTD\t1路😀\nTH\tx\n")

# Tests that need a real X server with a window manager: each runs under xvfb-run, on a
# display of its own, through with-window-manager.sh (twm in charge). Needs xvfb-run,
# twm and xwininfo (x11-utils), which tells when twm manages the screen; QX_X11_TESTS
# says whether they are all there.
#
# The server runs with -noreset: by default it resets when its last client leaves, and
# the wrapper's first probe of the screen can be that client, gone before twm has
# connected; twm then finds no display ("unable to open display").
find_program(XVFB_RUN xvfb-run)
find_program(TWM twm)
find_program(XWININFO xwininfo)
if(XVFB_RUN AND TWM AND XWININFO)
  set(QX_X11_TESTS ON)
else()
  set(QX_X11_TESTS OFF)
  message(WARNING "xvfb-run, twm or xwininfo is missing (scripts/setup.sh installs it): the X server tests are left out")
endif()

# qx_add_x11_test(NAME COMMAND...): the command under a fresh X server with twm. One at a
# time: two `xvfb-run -a` started together can pick the same display number.
function(qx_add_x11_test name)
  add_test(NAME ${name}
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset"
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/with-window-manager.sh ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120
                       RESOURCE_LOCK xserver)
endfunction()

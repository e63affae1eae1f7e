"""What the end-to-end tests of korvel stand on: the real program in a real window.

    run        the run of one test module: no network, a screen and a folder of its own, the
               tests in their order or shuffled and repeated (main)
    screen     the X screen (Xvfb) of the run
    program    korvel installed in a folder of its own, its log and its commands without a window
    webdriver  a tiny WebDriver client: WebKitWebDriver and one session of the page
    xinput     the desktop around the window: X keys and pointer, GTK's file chooser, drops
    pictures   the screen as the user sees it: screenshots and pixels
    files      real clips made by FFmpeg, and independent readers of their tags
    window     the test fixtures: a window for a class of tests or for every test
    pages/     one object per screen of the window, holding its locators and texts

A test module ends with `run.main(module=__name__)`.
"""

"""One object per screen of korvel's window, each holding its locators and its texts (the
program's own, in Vietnamese and, where a test switches language, in English) once.

    app          the frame of the page: header, landing, look (theme and language), dialogs and toasts
    file_list    the file list: rows, ticks, removal, scrolling
    properties   the properties pane: rows, values, selection
    groups       the groups pane: cards, chips, values, the run button and the presets popover
    actions      the actions dialog: actions, steps and their run
    save         the save dialogs: the confirm options and the results
    tray         the notification bell, its tray and a notice opened from it
    updates      the update dialog and the forced-update dialog
"""

from .actions import ActionsDialog
from .app import App
from .file_list import FileList
from .groups import GroupsPane
from .properties import Properties
from .save import SaveDialogs
from .tray import Tray
from .updates import UpdateDialog

__all__ = ["ActionsDialog", "App", "FileList", "GroupsPane", "Properties", "SaveDialogs", "Tray",
           "UpdateDialog"]

// Main interface script of the sample data: runs once at start-up in the scope of `game`.
var uiStarted = true;
game.consoleprint("game.js: " + game.getlocstring("ui.title"));

// Called by pages to show a content page's title in the console.
function showContent(path) {
    var page = game.getcontent(path);
    if (page)
        game.consoleprint("content " + page.path + ": " + page.title);
    return page;
}

// The HUD switches tell the interface; the panels' pages follow the stored preferences.
function oncyclehud() { game.consoleprint("game.oncyclehud()"); }
function oncyclegameinfo() { game.consoleprint("game.oncyclegameinfo()"); }
function oncyclereadout() { game.consoleprint("game.oncyclereadout()"); }
function oncyclevoicecomms() { game.consoleprint("game.oncyclevoicecomms()"); }
function oncyclete() { game.consoleprint("game.oncyclete()"); }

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

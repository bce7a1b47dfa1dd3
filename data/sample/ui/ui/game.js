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
// The in-game map tells the interface when it opens and closes.
function onmapactivate() { game.consoleprint("game.onmapactivate()"); }
function onmapdeactivate() { game.consoleprint("game.onmapdeactivate()"); }

// The online pages: the page that hears the game host's replies to the lobby's requests.
var lobbyPage = null;
function setLobbyPage(page) { lobbyPage = page; }
function toLobbyPage(name, args) {
    if (lobbyPage && lobbyPage[name])
        lobbyPage[name].apply(lobbyPage, args);
}
// The client's lobby callbacks, each handed to the lobby page.
var global = this;
["onreserveweapon", "onspawnerror", "onmissionlistchange", "onweaponlist", "onmissionroomchange",
 "onmissionpostreply", "onmissionupdateaction", "oncrewjoinaccept", "oncrewjoindeny", "oncrewpostexpired",
 "oncrewbailed", "onbasecaptured"].forEach(function (name) {
    global[name] = function () { toLobbyPage(name, arguments); };
});
// The persona list's arrival.
var selectedClient = { onpersonas: function () { toLobbyPage("onpersonas", arguments); } };
// The host's text for a refusal's value, else the plain refusal.
function hostText(value) {
    if (value === undefined)
        return game.getlocstring("spawn.refused");
    var text = game.getlocstring("loc.host." + value);
    return text != "" && text != "loc.host." + value ? text : game.getlocstring("spawn.refused") + " (" + value + ")";
}

// What ended the last sortie, for the page the player comes back to.
var sortieNote = "";
function takeSortieNote() { var t = sortieNote; sortieNote = ""; return t; }

// A game host connection that failed: the page says which and why; "quit" ends the session.
var netErrorText = "", netErrorAction = "";
function neterror(host, error, code, action) {
    var why = game.getlocstring(error);
    if (why == "" || why == error || why == "?" + error + "?")
        why = game.getlocstring("connect.error");
    netErrorText = game.getlocstring(host) + ": " + why + " (" + code + ")";
    netErrorAction = action;
    sortieNote = netErrorText;
    game.consoleprint("net error: " + netErrorText + (action != "" ? " [" + action + "]" : ""));
    if (action == "quit")
        game.load("neterror");
}

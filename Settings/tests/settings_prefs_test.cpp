// The store, the document, the older file, the registry rules and the language texts.
#include "settings_fixture.h"

#include "trel/message.h"
#include "trel/messagefile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace {

// These are the five entries the save test changes, so their lines must be left out when the
// documents before and after are compared through the client's reader.
const char* const kOwned[] = {"app.language", "app.usenetworkroute", "app.video", "app.resolution", "app.sound"};

// The lines of the client's own rewrite of a document, without those naming `skip`.
std::multiset<std::string> clientLines(const std::string& path, const std::set<std::string>& skip)
{
    // Loading the document with the client's reader and saving it again puts both sides of a
    // comparison in the same writer's form, so differences of layout in the source don't count.
    // The lines go into a multiset: their order is ignored, but a line lost or written twice still
    // shows as a difference.
    Trel::Message m;
    EXPECT_EQ(Trel::MessageFile::Load(m, path.c_str()), Trel::MSGFILE_OK) << path;
    const std::string out = path + ".client";
    EXPECT_EQ(Trel::MessageFile::Save(m, out.c_str()), Trel::MSGFILE_OK);
    std::multiset<std::string> lines;
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        bool named = false;
        // The pattern includes the attribute's quotes, so a name matches only as a whole: skipping
        // app.video would not drop a line whose name is app.videomode.
        for (const std::string& s : skip)
            named = named || line.find("name=\"" + s + "\"") != std::string::npos;
        if (!named)
            lines.insert(line);
    }
    return lines;
}

} // namespace

using SettingsPrefs = SettingsFolders;

TEST_F(SettingsPrefs, DocumentIsFoundInTheFolderElseItsDataFolderElseTheOldFile)
{
    struct Row {
        const char* where; // "folder", "data", "cfg"
        const char* expectGamma;
    };
    const Row rows[] = {{"folder", "1.250000"}, {"data", "1.250000"}, {"cfg", "1.200000"}};
    for (const Row& r : rows) {
        // Each row starts without a document but with a new older file. That file is present in
        // all three rows, so the first two show that a document wins over it, not merely that it
        // is found. The gamma tells which source was read: 1.25 is the document's, 1.2 the older
        // file's.
        fs::remove_all(prefs);
        fs::remove(root + "/work/zararu.cfg");
        ASSERT_TRUE(generate("cfg " + root + "/work/zararu.cfg"));
        const std::string where = r.where;
        if (where != "cfg") {
            const std::string at = where == "folder" ? "/zararu.xml" : "/DATA/zararu.xml";
            ASSERT_TRUE(generate("document " + prefs + at + " full"));
        }
        PreferenceStore store;
        settingsLoadPreferences(store, prefs);
        EXPECT_EQ(text(store, "app.gamma"), r.expectGamma) << r.where;
        // The older file is read only when no document was.
        EXPECT_EQ(store.find("app.bsoundenable") != nullptr, where == "cfg") << r.where;
        // The root's number comes with the document, so after reading the older file it is still
        // the initial 0.
        EXPECT_EQ(store.what, where == "cfg" ? 0 : 1234) << r.where;
    }
}

TEST_F(SettingsPrefs, DefaultsFollowTheLocaleAndTheRegion)
{
    struct Row {
        const char* locale;
        const char16_t* region;
        int32_t language;
    };
    // The language part of the locale picks the number, and a locale without a match gives 0, as
    // pt_BR and C show. The region is compared with its case: "china" turns de_DE from 3 into 5,
    // while "China" leaves fr_FR at 2.
    const Row rows[] = {
        {"de_DE.UTF-8", u"", 3}, {"en_GB.UTF-8", u"", 0}, {"pt_BR.UTF-8", u"", 0}, {"it_IT", u"", 1},
        {"ru_RU.UTF-8", u"", 6}, {"C", u"", 0},           {"de_DE", u"china", 5}, {"fr_FR", u"China", 2},
    };
    for (const Row& r : rows) {
        // The last argument makes setenv replace the value left by the row before.
        setenv("LANG", r.locale, 1);
        setInstallValue("Region", r.region);
        PreferenceStore store;
        settingsApplyDefaults(store);
        EXPECT_EQ(store.number("app.language", -1), r.language) << r.locale;
        // Seven is the number of entries the defaults alone make. Later tests use the same count
        // to show that nothing was read on top of them, so a new default means changing those
        // checks too.
        EXPECT_EQ(store.entries().size(), 7u);
        EXPECT_EQ(text(store, "config.authoritative"), "true");
        EXPECT_EQ(text(store, "app.wantsse2"), "true");
        EXPECT_EQ(text(store, "app.usenetworkroute"), "0");
        EXPECT_EQ(store.find("app.language")->type, "long");
    }
}

TEST_F(SettingsPrefs, ChinaRegionOverridesTheDocumentsLanguage)
{
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full")); // app.language 1
    // The document says 1 each time. Only the exact value "china" replaces that with 5; a longer
    // value that merely starts with it, or an empty one, leaves the document's language in place.
    for (const auto& [region, expected] : {std::pair{u"china", 5}, std::pair{u"chinaX", 1}, std::pair{u"", 1}}) {
        setInstallValue("Region", region);
        PreferenceStore store;
        settingsLoadPreferences(store, prefs);
        EXPECT_EQ(store.number("app.language", -1), expected);
    }
}

TEST_F(SettingsPrefs, ForeignRootCountsAsLoadedAndGivesNothing)
{
    // Both sources are present. Had the foreign root counted as a failure, the older file would
    // have been read and app.gamma would exist with 1.2; its absence at the end is what proves
    // that the search stopped at the document.
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml foreign-root"));
    ASSERT_TRUE(generate("cfg " + root + "/work/zararu.cfg"));
    PreferenceStore store;
    settingsLoadPreferences(store, prefs);
    EXPECT_EQ(store.entries().size(), 7u);
    EXPECT_EQ(store.number("app.language", -1), 0);
    EXPECT_EQ(store.find("app.gamma"), nullptr);
}

TEST_F(SettingsPrefs, OldConfigAddsOnlyWhatMatchesARowAndIsNew)
{
    ASSERT_TRUE(generate("cfg " + root + "/work/zararu.cfg"));
    PreferenceStore store;
    settingsLoadPreferences(store, prefs);
    // The assertion after this must stop the test on null, since the next check goes through the
    // pointer.
    const PreferenceEntry* gamma = store.find("app.gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->type, "float");
    EXPECT_EQ(text(store, "app.gamma"), "1.200000");
    EXPECT_EQ(text(store, "app.video"), "#######"); // the default, without language files
    EXPECT_EQ(text(store, "app.bsoundenable"), "true");
    EXPECT_EQ(store.find("app.bsoundenable")->type, "bool");
    // The older file holds plain text, so the type checked next has to come from the matching row
    // and not from the value.
    EXPECT_EQ(text(store, "app.shadowsizeselect"), "3");
    EXPECT_EQ(store.find("app.shadowsizeselect")->type, "long");
    EXPECT_EQ(store.find("app.nosuchkey"), nullptr);
    // A line break in a name would mean that the text was split in the wrong place and a name ran
    // on from one line into another.
    for (const PreferenceEntry& e : store.entries())
        EXPECT_EQ(e.name.find('\n'), std::string::npos) << e.name;
    // The seven defaults plus app.gamma, app.bsoundenable and app.shadowsizeselect. app.video adds
    // nothing to the count because it was already there as a default.
    EXPECT_EQ(store.entries().size(), 10u);
}

TEST_F(SettingsPrefs, ReadingFollowsTheTypeRules)
{
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full"));
    PreferenceStore store;
    settingsLoadPreferences(store, prefs);
    struct Row {
        const char* name;
        const char* type;
        const char* text;
    };
    // An entry of type short, char or pointer exists and keeps its type, but its text is empty.
    // Doubles print with six decimals, so a tiny value shows as 0.000000. The player's name is
    // split after \x9f because a hex escape takes all hex digits that follow, and the next letter,
    // e, is one.
    const Row rows[] = {
        {"app.capital", "bool", "false"}, {"app.tiny", "double", "0.000000"},     {"app.half", "double", "0.500000"},
        {"app.gamma", "float", "1.250000"}, {"app.language", "long", "1"},       {"app.short", "short", ""},
        {"app.char", "char", ""},          {"app.pointer", "pointer", ""},       {"app.scalar", "long", "77"},
        {"app.player", "string", "Gr\xc3\xbc\xc3\x9f" "e & <tags> \xe4\xb8\xad"},
    };
    for (const Row& r : rows) {
        const PreferenceEntry* e = store.find(r.name);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->type, r.type) << r.name;
        EXPECT_EQ(text(store, r.name), r.text) << r.name;
    }
    // The flag is checked apart from the text, since the entry holds both and they could disagree.
    EXPECT_FALSE(store.find("app.capital")->value.b);
    EXPECT_EQ(store.find("app.window"), nullptr); // a nested message is no entry
    EXPECT_EQ(store.keptElements().size(), 1u);
}

TEST_F(SettingsPrefs, SaveKeepsWhatTheProgramDoesNotOwnForTheClientsReader)
{
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full"));
    // Read before the save, as the save replaces this file; the backup must then equal these bytes
    // exactly.
    const std::string before = slurp(prefs + "/zararu.xml");
    PreferenceStore store;
    settingsLoadPreferences(store, prefs);
    store.setLong("app.language", 3);
    store.setLong("app.usenetworkroute", 1);
    // Once the compiler has read the escapes, the value is \\.\DISPLAY1, with two backslashes and
    // then one. The compare command below spells the same characters and puts them in single
    // quotes, so that a shell leaves the backslashes alone.
    store.setString("app.video", u"\\\\.\\DISPLAY1");
    store.setString("app.resolution", u"800x600x32");
    store.setString("app.sound", u"Primary");
    std::string error;
    ASSERT_TRUE(settingsWritePreferences(store, prefs, &error)) << error;
    EXPECT_EQ(slurp(prefs + "/zararu.xml.bak"), before);
    // The backup was just shown to equal the old document, so a copy of it can stand for the state
    // before the save in both comparisons.
    fs::copy_file(prefs + "/zararu.xml.bak", root + "/before.xml");

    // Python's ElementTree: every other element byte for byte, the five from the dialog.
    EXPECT_TRUE(generate("compare " + root + "/before.xml " + prefs +
                         "/zararu.xml app.language=3 app.usenetworkroute=1 'app.video=\\\\.\\DISPLAY1' "
                         "app.resolution=800x600x32 app.sound=Primary"));
    // The client's own reader sees the same message but for those five and the default added.
    std::set<std::string> skip(std::begin(kOwned), std::end(kOwned));
    // The loaded document has no such entry; the save adds it from the defaults, so its line
    // exists on one side only.
    skip.insert("app.wantsse2");
    EXPECT_EQ(clientLines(root + "/before.xml", skip), clientLines(prefs + "/zararu.xml", skip));
    // The values are read with the client's reader and not with a PreferenceStore, so a mistake
    // made alike in the store's reading and writing can't hide here.
    Trel::Message after;
    ASSERT_EQ(Trel::MessageFile::Load(after, (prefs + "/zararu.xml").c_str()), Trel::MSGFILE_OK);
    int32_t language = -1;
    EXPECT_EQ(after.FindLong("app.language", &language), 0);
    EXPECT_EQ(language, 3);
    // The store prints this entry as 0.000000. Getting exactly 1e-07 back shows that the save kept
    // the document's own text for an entry nobody changed, instead of writing the store's shorter
    // print of it.
    double tiny = 0;
    EXPECT_EQ(after.FindDouble("app.tiny", &tiny), 0);
    EXPECT_EQ(tiny, 1e-07);
}

// The writer edits the loaded tree in place; whatever that tree held, the bytes must be those
// of the document built afresh from the same store (the form the reading tests above check),
// here made from a copy the store doesn't own, so it can't take the in-place path.
TEST_F(SettingsPrefs, EditedDocumentWritesWhatAFreshOneWould)
{
    // Each document holds something that an edit in place could leave behind or order differently
    // from a rebuild, down to a root with neither children nor attributes.
    const char* const documents[] = {
        // Blanks, comments and instructions inside and outside; shuffled and extra attributes;
        // a "scalar"; text inside an entry; a name given twice; entries lacking name or type.
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!-- before --><?pi x?>\n"
        "<message extra=\"1\" what=\"0012\">\n  <!-- inside -->\n"
        "  <value type=\"long\" value=\"4\" name=\"app.language\"/>\n"
        "  <value name=\"app.kept\" type=\"short\" value=\"7\" note=\"n\">text<b/></value>\n"
        "  <scalar name=\"app.video\" type=\"string\" value=\"x &amp; &#233;\"/>\n"
        "  <value name=\"app.twice\" type=\"double\" value=\"1e-07\"/>\n"
        "  <message what=\"3\">\n    <value name=\"inner\" type=\"long\" value=\"1\"/>\n  </message>\n"
        "  <value name=\"app.twice\" type=\"double\" value=\"2e-07\"/>\n"
        "  <value type=\"long\" value=\"1\"/>\n  <value name=\"app.notype\"/>\n  plain text\n"
        "  <value name=\"\" type=\"long\" value=\"3\"/>\n  <value name=\"&undeclared;\" type=\"long\" value=\"4\"/>\n"
        "</message>\n<!-- after -->\n",
        // Namespaces on entries and on the root, and an attribute in none.
        "<message xmlns:p=\"urn:p\" what=\"1\"><p:value name=\"app.p\" type=\"long\" value=\"2\"/>"
        "<value xmlns:q=\"urn:q\" q:x=\"1\" name=\"app.q\" type=\"bool\" value=\"true\"/>"
        "<p:message><value name=\"n\" type=\"long\" value=\"5\"/></p:message></message>",
        // A DTD whose entity a nested message uses.
        "<!DOCTYPE message [<!ENTITY e \"entity text\">]>"
        "<message what=\"2\"><value name=\"app.e\" type=\"string\" value=\"&e;\"/>"
        "<message><note>&e;</note></message></message>",
        "<message/>",
        "<message what=\"5\"><value name=\"app.sound\" type=\"string\" value=\"Primary\"/></message>",
    };
    int row = 0;
    for (const char* document : documents) {
        // Adds the document's index, counted from 0, to the message of a check that fails in this
        // round.
        SCOPED_TRACE(row++);
        const std::string in = root + "/in.xml";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is loaded below.
        std::ofstream(in, std::ios::binary) << document;

        PreferenceStore edited;
        // settingsLoadDocument is called directly here, without settingsLoadPreferences, so the
        // defaults have to be applied by hand. The other store gets them too; otherwise the two
        // would differ before the first edit.
        settingsApplyDefaults(edited);
        ASSERT_TRUE(settingsLoadDocument(edited, in));
        EXPECT_EQ(edited.find(""), nullptr); // an empty name is no entry
        // The store keeps the one tree it read, with the kept elements in it.
        ASSERT_NE(edited.document(), nullptr);
        for (const _xmlNode* kept : edited.keptElements())
            EXPECT_EQ(kept->doc, edited.document());
        // The argument is the tree the store already owns. Freeing the old tree before taking the
        // new one would here destroy the very tree being handed in, and the kept elements with it.
        edited.adopt(edited.document()); // adopting it again changes nothing
        EXPECT_NE(edited.document(), nullptr);

        PreferenceStore fresh;
        settingsApplyDefaults(fresh);
        // The same bytes are parsed a second time into a tree that belongs to the test. The
        // recover flag is needed because the first document refers to an undeclared entity, an
        // error that would otherwise give no tree at all.
        xmlDocPtr copy = xmlReadMemory(document, int(strlen(document)), in.c_str(), nullptr,
                                       XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
        ASSERT_NE(copy, nullptr);
        xmlNodePtr top = xmlDocGetRootElement(copy);
        // settingsReadPreferences is given only the root's children, so the root's own number must
        // be carried over by hand. It passes through an integer: "0012" becomes 12 and is written
        // as "12". Without the attribute, as in the empty message, xmlGetProp returns null and the
        // store keeps its initial values.
        if (xmlChar* what = xmlGetProp(top, reinterpret_cast<const xmlChar*>("what"))) {
            fresh.what = int32_t(atol(reinterpret_cast<const char*>(what)));
            fresh.whatText = settingsUtf8ToWide(std::to_string(fresh.what));
            // xmlGetProp returns a copy that the caller must free with libxml's own function.
            xmlFree(what);
        }
        // For the empty message this passes null, which must read as no entries.
        settingsReadPreferences(fresh, top->children);
        // Freed before the store is changed or written, so everything the store still needs from
        // this tree has to be a copy of its own.
        xmlFreeDoc(copy);
        EXPECT_EQ(fresh.document(), nullptr); // its tree was someone else's

        // Both stores get the same three changes. app.added is in none of the documents, so it has
        // to be appended, while app.language and app.video replace an element where the document
        // has one.
        for (PreferenceStore* store : {&edited, &fresh}) {
            store->setLong("app.language", 2);
            store->setString("app.video", u"\\\\.\\DISPLAY1");
            store->setBool("app.added", true);
        }
        // An element already written as it should be is left alone, attributes and all.
        const PreferenceEntry* untouched = edited.find("app.sound");
        // The address of the attribute list is remembered, not its text, because a list rebuilt
        // with equal contents would pass a comparison of text. It stays null where the store has
        // no element for app.sound, and the check is then skipped.
        const void* untouchedProps = untouched && untouched->node ? untouched->node->properties : nullptr;
        std::string error;
        // The two stores write to separate folders, so neither finds the other's document there.
        ASSERT_TRUE(settingsWritePreferences(fresh, root + "/fresh", &error)) << error;
        ASSERT_TRUE(settingsWritePreferences(edited, root + "/edited", &error)) << error;
        if (untouchedProps) {
            EXPECT_EQ(edited.find("app.sound")->node->properties, untouchedProps);
        }
        // Kept in a variable because the second write below must be compared with the first.
        const std::string expected = slurp(root + "/fresh/zararu.xml");
        EXPECT_EQ(slurp(root + "/edited/zararu.xml"), expected);
        // Written again after another change, from the tree the first write left.
        for (PreferenceStore* store : {&edited, &fresh})
            store->setString("app.sound", u"{0}");
        ASSERT_TRUE(settingsWritePreferences(fresh, root + "/fresh", &error)) << error;
        ASSERT_TRUE(settingsWritePreferences(edited, root + "/edited", &error)) << error;
        EXPECT_EQ(slurp(root + "/edited/zararu.xml"), slurp(root + "/fresh/zararu.xml"));
        // Without this check the comparison before it would also pass if the second write had done
        // nothing and both files were still the first ones.
        EXPECT_NE(slurp(root + "/edited/zararu.xml"), expected);
        // Cleared, the store forgets its copies and takes the next document's tree.
        fresh.clear();
        // Clearing must drop the defaults as well as what was read; the document is then loaded
        // into a bare store.
        EXPECT_TRUE(fresh.entries().empty());
        EXPECT_TRUE(fresh.keptElements().empty());
        ASSERT_TRUE(settingsLoadDocument(fresh, in));
        // Before the clear this store had no tree of its own; loading a file now gives it one, so
        // the earlier state leaves no trace.
        EXPECT_NE(fresh.document(), nullptr);
    }
}

TEST_F(SettingsPrefs, FailedWriteSaysSoAndLeavesTheOldDocument)
{
    // A folder where the document should be: nothing can replace it.
    fs::create_directories(prefs + "/zararu.xml");
    // Holds the defaults only, so it differs from the full document used in the second half and
    // any write that got through would change that file.
    PreferenceStore store;
    settingsApplyDefaults(store);
    std::string error;
    EXPECT_FALSE(settingsWritePreferences(store, prefs, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(prefs + "/zararu.xml"));
    // The failure comes when the document is to be replaced, so the temporary file must be cleaned
    // up too.
    EXPECT_FALSE(fs::exists(prefs + "/zararu.xml.tmp"));

    // A temporary file that can't be made leaves the old document byte for byte.
    fs::remove_all(prefs);
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full"));
    const std::string before = slurp(prefs + "/zararu.xml");
    // A folder with something in it takes the temporary file's name: it can't be opened for
    // writing as a file, and a plain remove doesn't clear it away because it isn't empty.
    fs::create_directories(prefs + "/zararu.xml.tmp");
    fs::create_directories(prefs + "/zararu.xml.tmp/x");
    EXPECT_FALSE(settingsWritePreferences(store, prefs, &error));
    // The bytes must be equal, so a write that began in the document itself and then stopped would
    // be caught as well.
    EXPECT_EQ(slurp(prefs + "/zararu.xml"), before);
}

TEST_F(SettingsPrefs, VersionNamesOnlyOneFolderInsideTheDocuments)
{
    struct Row {
        const char16_t* version;
        const char* folder;
    };
    // The version is used as a folder's name only if it stays one level below the documents
    // folder. Separators of either kind and the names "." and ".." give the default folder, as do
    // the empty value and Harrowfield. A space is allowed, so "Product 2" is taken as it stands.
    const Row rows[] = {
        {u"", "MorvZoduve"},         {u"Harrowfield", "MorvZoduve"}, {u"..\\x", "MorvZoduve"},
        {u"../x", "MorvZoduve"},     {u"..", "MorvZoduve"},          {u".", "MorvZoduve"},
        {u"a/b", "MorvZoduve"},      {u"Product 2", "Product 2"},
    };
    for (const Row& r : rows) {
        setInstallValue("Version", r.version);
        EXPECT_EQ(settingsPreferencesFolder(), docs + "/" + r.folder) << settingsWideToUtf8(r.version);
    }
    // A value longer than 127 characters reads as empty.
    setInstallValue("Version", std::u16string(128, u'v'));
    // The value is 128 characters, one over the limit, and so ends in the same folder as the first
    // row. Its characters are all valid in a name, so only the length can be the cause.
    EXPECT_EQ(settingsPreferencesFolder(), docs + "/MorvZoduve");
}

TEST_F(SettingsPrefs, WithoutDocumentsFolderNothingIsReadOrWritten)
{
    // The value is copied into a string before the variable is removed, because the pointer from
    // getenv need not stay valid after that.
    const char* home = getenv("HOME");
    const std::string savedHome = home ? home : "";
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    const std::string folder = settingsPreferencesFolder();
    // HOME is put back as soon as the folder has been computed, so the checks below and the later
    // tests run with it.
    if (!savedHome.empty())
        setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(folder, "");
    PreferenceStore store;
    // An empty folder must still leave a usable store: the seven defaults and nothing else.
    settingsLoadPreferences(store, folder);
    EXPECT_EQ(store.entries().size(), 7u);
    std::string error;
    EXPECT_FALSE(settingsWritePreferences(store, folder, &error));
    EXPECT_FALSE(error.empty());
    // With an empty folder, plain joining would give this path at the root of the file system, so
    // the write has to refuse before it builds a name.
    EXPECT_FALSE(fs::exists("/zararu.xml"));
}

TEST_F(SettingsPrefs, LanguageFilesKeepTheFirstDeclarationAndNeverLoadExternals)
{
    // Each file goes into a language number of its own, so a text seen under one number can't come
    // from a file loaded under another.
    ASSERT_TRUE(generate("dtd " + root + "/twice.dtd twice"));
    ASSERT_TRUE(generate("dtd " + root + "/external.dtd external"));
    ASSERT_TRUE(generate("dtd " + root + "/bom.dtd bom"));
    settingsLoadLanguageFile(0, root + "/twice.dtd");
    // XML binds an entity to its first declaration, so the second one for the same name has no
    // effect.
    EXPECT_EQ(settingsLookupText(0, "settings.text.title"), u"First");
    settingsLoadLanguageFile(1, root + "/external.dtd");
    EXPECT_EQ(settingsLookupText(1, "settings.text.title"), u"#######");
    // The external declaration only loses its own text, which reads as the row of # signs; the
    // ordinary declaration in the same file is still taken.
    EXPECT_EQ(settingsLookupText(1, "settings.button.save"), u"Keep");
    settingsLoadLanguageFile(2, root + "/bom.dtd");
    // The byte order mark at the start must not spoil the declarations, and the accented letter
    // shows that the text is still decoded properly.
    EXPECT_EQ(settingsLookupText(2, "settings.text.title"), u"Marked \u00e9");
    settingsLoadLanguageFile(3, root + "/missing.dtd");
    // A file that can't be found is no error to the caller; lookups under that number just give
    // the row of # signs.
    EXPECT_EQ(settingsLookupText(3, "settings.text.title"), u"#######");
    // The input handlers read percent-escaped and "file:///" names of the same file.
    settingsLoadLanguageFile(4, "file://" + root + "/tw%69ce.dtd");
    EXPECT_EQ(settingsLookupText(4, "settings.text.title"), u"First");
    // Nothing was loaded under 9, and asking for it must give the same row of # signs.
    EXPECT_EQ(settingsLookupText(9, "settings.text.title"), u"#######");
}

TEST_F(SettingsPrefs, GeneratedLanguageFilesGiveAllTexts)
{
    ASSERT_TRUE(generate("loc " + root + "/data"));
    settingsLoadLanguages(root + "/data");
    EXPECT_EQ(settingsTexts[0].size(), 22u);
    // Language 3 has one text fewer than language 0. The lookup of its save button therefore gives
    // the row of # signs; the text of another language is not used in its place.
    EXPECT_EQ(settingsTexts[3].size(), 21u);
    EXPECT_EQ(settingsLookupText(3, "settings.button.save"), u"#######");
    EXPECT_EQ(settingsLookupText(6, "settings.button.cancel"), u"\u041e\u0442\u043c\u0435\u043d\u0430");
}

TEST_F(SettingsPrefs, StoreKeepsTheFirstInsertAndPrintsByType)
{
    PreferenceStore store;
    PreferenceEntry a;
    a.name = "k";
    a.type = "long";
    a.text = u"1";
    EXPECT_TRUE(store.insert(a));
    // FindLong returns 0 when it finds the entry, so the result and the value are checked apart;
    // the -1 set before it would show if nothing had been stored.
    a.text = u"2";
    // insert reports a name that is already there by returning false and changes nothing, so the
    // text stays "1".
    EXPECT_FALSE(store.insert(a));
    EXPECT_EQ(text(store, "k"), "1");
    store.setFloat("f", 0.5f);
    // Six decimals are too few for this value, so its text is all zeros although the number itself
    // isn't.
    store.setDouble("d", 1e-07);
    store.setBool("b", false);
    store.setLong("l", -42);
    EXPECT_EQ(text(store, "f"), "0.500000");
    EXPECT_EQ(text(store, "d"), "0.000000");
    EXPECT_EQ(text(store, "b"), "false");
    EXPECT_EQ(text(store, "l"), "-42");
    EXPECT_EQ(store.number("l", 0), -42);
    // For a name that isn't there, the second argument comes back.
    EXPECT_EQ(store.number("none", 7), 7);
}

TEST(SettingsText, Utf8ToWideFallsBackToBytes)
{
    struct Row {
        std::string in;
        std::u16string out;
    };
    // Input that isn't valid UTF-8 is taken byte by byte, each byte giving the code unit of the
    // same value. Decoded loosely, C0 AF would be a slash and ED A0 80 the lone surrogate D800;
    // both must come out as two and three separate characters instead.
    const Row rows[] = {
        {"abc", u"abc"},
        {"\xc3\xa9", u"\u00e9"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xc0\xaf", u"\u00c0\u00af"},         // overlong
        {"\xed\xa0\x80", u"\u00ed\u00a0\u0080"}, // a surrogate's code point
        {"a\xc3", u"a\u00c3"},                 // ends inside a sequence
    };
    for (const Row& r : rows)
        EXPECT_EQ(settingsUtf8ToWide(r.in), r.out) << r.in;
    // The result is cut at 8191 code units.
    EXPECT_EQ(settingsUtf8ToWide(std::string(9000, 'x')).size(), 8191u);
}

TEST(SettingsText, WideToUtf8KeepsPairsAndEncodesLoneSurrogates)
{
    struct Row {
        std::u16string in;
        std::string out;
    };
    // A proper pair becomes one sequence of four bytes. A lone surrogate is encoded by its own
    // value in three bytes, DC00 as ED B0 80, except for a high one at the very end, where the
    // output stops. Two literals are split before b because it would be read as one more hex digit
    // of the escape.
    const Row rows[] = {
        {u"abc", "abc"},
        {u"\u00e9", "\xc3\xa9"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string{u'a', char16_t(0xD800)}, "a"},                      // high surrogate last: ends
        {std::u16string{char16_t(0xDC00), u'b'}, "\xed\xb0\x80" "b"},       // lone low: its own value
        {std::u16string{char16_t(0xD800), u'b'}, "\xed\xa0\x80" "b"},       // unpaired high
    };
    for (const Row& r : rows)
        EXPECT_EQ(settingsWideToUtf8(r.in), r.out);
    // Cut before the first character that doesn't fit: 8190 bytes, then a two-byte one.
    EXPECT_EQ(settingsWideToUtf8(std::u16string(8190, u'x') + u"\u00e9").size(), 8190u);
}

TEST_F(SettingsPrefs, AnythingBeforeTheFirstMarkupIsDropped)
{
    // More than one read's worth of bytes before the markup, which no DTD would accept.
    std::ofstream(root + "/junk.dtd") << std::string(10000, 'x') << "<!ENTITY settings.text.title \"After\">\n";
    settingsLoadLanguageFile(0, root + "/junk.dtd");
    // The text can only be found if the loader goes on dropping bytes across several reads until
    // the markup starts.
    EXPECT_EQ(settingsLookupText(0, "settings.text.title"), u"After");
}

/*
 * Serves three fixed HTML pages from text compiled into the program. page() picks one by the
 * path's segments and hands out a copy; each page is put together by layout() on its first use and
 * kept for the life of the process. The content type and security policy belong to the same pages
 * and must fit what layout() writes: the style sheet is inline, and the policy lets nothing else
 * load. A new page needs its text, a branch in page() and, to be found by readers, a link in the
 * navigation of layout().
 */
#include "http/SitePages.h"

namespace {

// Wraps a page's body in the shared head, style and navigation. Title and body go in unescaped, so
// they must already be valid HTML; the callers here pass only fixed text. Text from a request
// would need escaping first.
std::string layout(const std::string& title, const std::string& body)
{
    // The style stands inline because contentSecurityPolicy() allows only that: a linked style
    // sheet, a script, an image or a web font added here would be blocked by the browser until the
    // policy is changed too. The fonts named are ones the reader's system may have, with
    // sans-serif as the last resort.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        + title
        + "</title>\n<style>\n"
          "body { font-family: Roboto, Arial, sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em;"
          " background: #303030; color: #f5f5f5; line-height: 1.5; }\n"
          "a { color: #64ffda; } h1, h2 { font-weight: 500; } nav a { margin-right: 1em; }\n"
          "code { background: #424242; padding: 0 .3em; border-radius: 3px; }\n"
          "</style>\n</head>\n<body>\n<nav><a href=\"/\">Benchly</a><a href=\"/manual\">Manual</a>"
          "<a href=\"/faq\">FAQ</a></nav>\n"
        + body + "\n</body>\n</html>\n";
}

const std::string& homePage()
{
    // Built by the first call and then only read. C++ runs the initialization of a local static
    // once even when several threads arrive together, so no lock is needed. The raw string ends at
    // the first parenthesis followed directly by a double quote, so the text must not contain that
    // pair.
    static const std::string page = layout("Benchly", R"(<h1>Benchly</h1>
<p>Benchly is a small presence board and work timer for teams that work apart. A narrow window that
stays on top shows one row per team and one round avatar per coworker, with their status: working,
paused, off, busy, sick, on vacation, working overtime or without connection.</p>
<p>The first tile of every row is your own work timer for that team. Starting, pausing and resetting
it tells your team your status and keeps a local time log, from which Benchly shows statistics and
exports the log as Markdown.</p>
<p>This server is your team server: the board talks to it over https. Read the
<a href="/manual">manual</a> for what each setting does, and the <a href="/faq">FAQ</a> for common
questions.</p>)");
    return page;
}

const std::string& manualPage()
{
    // Each h2 carries an id that links can point to, as in "/manual#setting_stats"; renaming one
    // breaks such links without any error, since the browser keeps the part after "#" and the
    // server just sees "/manual". The ranges and defaults quoted (avatar size 30 to 70, back to
    // 38) are plain words that nothing here ties to a setting, so they have to be kept up by hand.
    static const std::string page = layout("Benchly manual", R"(<h1>Manual</h1>
<p>Open the settings with the blue gear button in the board's header. The settings screen has four
tabs: General, Team, Stat and Logs. Every change is stored at once; "Back" returns to the board.</p>

<h2 id="setting_ui">UI settings</h2>
<ul>
<li><b>Custom avatar size</b> lets you set the avatar size with the slider (30 to 70). Switching it
off puts the size back to 38.</li>
<li><b>Custom username size</b> sets the size of the names under the avatars (1 to 3); switching it
off puts 2 back.</li>
<li><b>Show username in 2 lines</b> lets long names take two lines.</li>
<li><b>Widget transparency on loss of focus</b> makes the board translucent while you work in
another window; the slider sets its opacity in percent.</li>
<li><b>Widget always on top</b> keeps the board above other windows.</li>
<li><b>Start at login</b> starts Benchly when you log in to your computer.</li>
</ul>

<h2 id="setting_buttons">Buttons settings</h2>
<ul>
<li><b>Sync all button timer</b>: when you are in several teams, starting, pausing or resetting the
timer of one team does the same in every team, so all your teams see the same status.</li>
<li><b>Administrator mode</b> offers to remove coworkers from the teams you own (from the menu of their
avatar) and shows "Delete local data" at the bottom of the General tab. Deleting local data removes
your settings and your whole time log from this computer and closes Benchly; your account and your
teams stay on the server. The next start makes you a new user.</li>
</ul>

<h2 id="setting_away">Away settings</h2>
<ul>
<li><b>Pause when the screen locks</b>: when you lock your computer, your running timers pause and
your teams see you as paused; when you unlock it, those timers start again. A timer you changed in
between is left as you set it.</li>
<li><b>Ask after idle minutes</b>: when a timer runs and your computer has had no input for the minutes
set with the slider (5 to 60), Benchly asks on your return whether to keep the time away as work or
count it as a pause.</li>
</ul>
<p>These switches are greyed out when your desktop does not tell Benchly about locks or idle time.</p>

<h2 id="setting_notifications">Notification settings</h2>
<p>You can ask Benchly to tell you when a coworker comes online (from the menu of their avatar).
Choose how you are told:</p>
<ul>
<li><b>System</b>: a desktop notification.</li>
<li><b>Alert</b>: a small alert box.</li>
<li><b>Sound</b>: a short sound.</li>
</ul>
<p><b>Test</b> shows the chosen kinds at once, with your own name. The task bar entry shows a mark as
well. <b>Telegram notify</b> asks the server to send notices to your Telegram chat: enter your chat id
and save it with the red button; a green check shows that the server has it.</p>

<h2 id="setting_stats">Statistics settings</h2>
<p>The Stat tab shows, for one team and a period, your total working time, working days and worked
days off, and a chart of your daily work and pause hours. Three switches choose which further rows it
shows:</p>
<ul>
<li><b>Show average stats</b>: the means of the daily figures.</li>
<li><b>Show median stats</b>: the medians, which one unusual day does not move.</li>
<li><b>Show truncated mean stats</b>: the means without the lowest and highest tenth of the days.</li>
</ul>
<p>"I usually work" gives the usual start and finish times. Change the period with the 7d, 30d, 90d
and 180d buttons or "Change period". The Logs tab shows the raw log or a daily summary, and exports it
to a Markdown file.</p>)");
    return page;
}

const std::string& faqPage()
{
    // The ids serve as link targets like those of the manual. The limit of five teams is likewise
    // only text here and enforces nothing.
    static const std::string page = layout("Benchly FAQ", R"(<h1>Frequently asked questions</h1>

<h2 id="five_teams">Why can I be in at most five teams?</h2>
<p>Every team is one row of the board, and the board is meant to stay small at the edge of your screen.
Five rows keep it readable at a glance; beyond that a presence board stops being a glance.</p>

<h2 id="join_team">How do I join a team?</h2>
<p>Ask a member of the team for the team's hash (the team's owner finds it in the Team tab of the
settings, where it can be copied). Then open the settings, go to the Team tab, choose "Join team",
paste the hash and confirm. The team appears on your board at once.</p>

<h2 id="create_team">How do I create a team?</h2>
<p>In the Team tab of the settings choose "Create team" and give it a name. Share its hash with your
coworkers so that they can join.</p>

<h2 id="time_log">Where is my time log kept?</h2>
<p>On your computer only, in box files in your Documents folder. The server only learns your current
status. The Logs tab of the settings exports the log.</p>

<h2 id="new_user">What is my identity?</h2>
<p>Benchly makes a random identity the first time it starts and keeps it in its settings; there is no
password. To use the same identity on another computer, use "Change user" in the Team tab.</p>)");
    return page;
}

} // namespace

// Expects segments as RequestPath::segments() gives them, already decoded and without one trailing
// "/": "/manual/" arrives as { "manual" }. The comparison is exact, so "/FAQ" finds no page. The
// string returned is a copy of the kept page, which lets the router move it into its answer
// without emptying the original.
std::optional<std::string> SitePages::page(const std::vector<std::string>& segments)
{
    // Longer paths, such as those of the API, are left to the router's table.
    if (segments.size() != 1)
        return std::nullopt;
    if (segments[0].empty())
        return homePage();
    if (segments[0] == "manual")
        return manualPage();
    if (segments[0] == "faq")
        return faqPage();
    // No page is not yet an error: the router goes on to its own routes and answers 404 only if
    // those fail too.
    return std::nullopt;
}

// The charset must agree with the meta tag in layout() and with the encoding of the page text.
const char* SitePages::contentType() { return "text/html; charset=utf-8"; }

// "default-src 'none'" forbids loading anything, and the style-src exception lets the style block
// of layout() apply. frame-ancestors does not fall back to default-src, so it is stated on its own
// to keep other sites from framing the pages. Ordinary links are not affected.
const char* SitePages::contentSecurityPolicy()
{
    return "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";
}

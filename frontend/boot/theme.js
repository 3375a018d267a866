// Paints the stored theme before the first frame so a dark-mode user never sees a white flash.
// Runs inline in the head of the main page, before any module loads; it must stay plain ES5-ish
// script with no imports. The rules mirror applyTheme in src/lib/shared/theme, which takes over
// once the app has mounted. Any failure (blocked storage, malformed JSON) leaves the page light.
(function (w) {
  try {
    var d = w.document;
    var isInvite = /^\/join\/.+/.test(w.location.pathname) || new URLSearchParams(w.location.search).has("i");
    if (isInvite && w.localStorage.getItem("orrivale_user_id") === null) {
      // The invite poster street is always paper.
      d.documentElement.style.background = "#f4f4f4";
      return;
    }
    var pick = null;
    var raw = w.localStorage.getItem("orrivale-ui");
    if (raw) {
      var stored = JSON.parse(raw);
      var version = stored && typeof stored.version === "number" ? stored.version : -1;
      var state = stored && stored.state;
      if (version >= 4 && state && typeof state.theme === "string") {
        // Before version 5, "light" was the old default rather than a choice.
        if (!(version < 5 && state.theme === "light")) pick = state.theme;
      }
    }
    var theme = pick || "system";
    var dark =
      theme === "dark" ||
      (theme === "system" && !!w.matchMedia && w.matchMedia("(prefers-color-scheme: dark)").matches);
    if (dark) {
      var root = d.documentElement;
      root.classList.add("dark-mode");
      root.style.colorScheme = "dark";
      var meta = d.querySelector('meta[name="theme-color"]');
      if (meta) meta.setAttribute("content", "#2e2e2e");
    }
  } catch (e) {
    /* the page starts light */
  }
})(window);

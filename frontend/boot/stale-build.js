// Reloads the page once when one of its own hashed assets fails to load during start-up: that is
// what a window sees when a new build replaced the files it was opened with. The session key is
// shared with src/app/stale-build.ts, which every page installs to apply the same once-a-minute
// rule after start.
(function (w) {
  var KEY = "orrivale.reloaded-for-build";
  var WINDOW_MS = 60000;
  function onError(event) {
    try {
      var el = event && event.target;
      if (!el || (el.tagName !== "SCRIPT" && el.tagName !== "LINK")) return;
      var ref = el.getAttribute("src") || el.getAttribute("href");
      if (!ref) return;
      var url = new URL(ref, w.location.href);
      if (url.origin !== w.location.origin || url.pathname.indexOf("/assets/") !== 0) return;
      var last = Number(w.sessionStorage.getItem(KEY) || 0);
      var now = Date.now();
      if (now - last < WINDOW_MS) return;
      w.sessionStorage.setItem(KEY, String(now));
      w.location.reload();
    } catch (e) {
      /* storage refused or the URL did not parse: no reload */
    }
  }
  w.addEventListener("error", onError, true);
  w.addEventListener("load", function () {
    w.removeEventListener("error", onError, true);
  });
})(window);

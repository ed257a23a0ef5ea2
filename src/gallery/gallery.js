// The gallery's one script: fresh tiles on the index page, arrow keys on a
// picture page.  No other script runs on these pages.
"use strict";

function refreshTiles() {
  fetch("/api/sites", { credentials: "same-origin", cache: "no-store" })
    .then((answer) => (answer.ok ? answer.json() : []))
    .then((sites) => {
      const tiles = document.querySelectorAll("#tiles .tile");
      for (const site of sites) {
        const tile = Array.from(tiles).find((t) => t.dataset.site === site.title);
        if (!tile || !site.newest || tile.dataset.id === String(site.newest.id)) continue;
        tile.dataset.id = String(site.newest.id);
        let img = tile.querySelector("img");
        if (!img) {
          img = document.createElement("img");
          img.alt = site.title;
          img.width = 320;
          const none = tile.querySelector(".none");
          if (none) none.remove();
          tile.querySelector("a").prepend(img);
        }
        img.src = site.newest.thumbnail;
        tile.querySelector("time").textContent = site.newest.saved;
        const health = tile.querySelector(".health");
        health.className = "health " + site.health;
        health.textContent = site.health;
      }
    })
    .catch(() => {});
}

function watchIndex() {
  if (document.body.dataset.live === "events" && window.EventSource) {
    const events = new EventSource("/events");
    events.addEventListener("picture", refreshTiles);
    // Back after a lost connection: catch up on what was missed.
    events.addEventListener("open", refreshTiles);
  } else {
    setInterval(refreshTiles, 10000);
  }
}

function stepWithArrows() {
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const link = event.key === "ArrowLeft" ? document.getElementById("prev")
               : event.key === "ArrowRight" ? document.getElementById("next") : null;
    if (link) {
      event.preventDefault();
      window.location.href = link.href;
    }
  });
}

if (document.body.dataset.page === "index") watchIndex();
if (document.body.dataset.page === "picture") stepWithArrows();

// The page: the mission list, opening, editing with validation as one
// types, saving with the file's ETag (a conflict offers reload or
// overwrite), flying or exploring a saved mission, the map with the
// markers, and closing the editor. Texts go in through textContent only.
"use strict";

const Editor = (() => {
  const $ = id => document.getElementById(id);
  const violations = [];
  const worlds = {};
  let markers = [];
  let validateTimer = 0;
  let validateSerial = 0;
  let conflictData = null;

  function status(text, bad) {
    $("status").textContent = text;
    $("status").className = bad ? "bad" : "";
  }

  function item(text, className) {
    const li = document.createElement("li");
    li.textContent = text;
    if (className) li.className = className;
    return li;
  }

  async function refreshList() {
    const r = await Server.list();
    const list = $("missions");
    list.replaceChildren();
    if (r.status !== 200) return status(r.data && r.data.error ? r.data.error : "cannot list the missions", true);
    for (const m of r.data.missions) {
      const li = item(m.name, m.valid ? "" : "invalid");
      li.dataset.name = m.name;
      const title = document.createElement("span");
      title.className = "title";
      title.textContent = m.valid ? m.title : m.reason;
      li.appendChild(title);
      if (Model.current && Model.current.name === m.name) li.classList.add("open");
      if (m.editable) li.addEventListener("click", () => open(m.name));
      list.appendChild(li);
    }
  }

  function showMessages(messages) {
    const list = $("messages");
    list.replaceChildren();
    if (!messages.length) list.appendChild(item("valid", "ok"));
    for (const m of messages) list.appendChild(item(m.line ? "line " + m.line + ": " + m.text : m.text));
  }

  function showMission() {
    const m = Model.current;
    $("edit-pane").hidden = !m;
    $("conflict").hidden = true;
    if (!m) return;
    $("mission-name").textContent = m.name;
    $("text").value = m.text;
    validateSoon(0);
  }

  async function open(name) {
    const r = await Server.get(name);
    if (r.status !== 200) return status(r.data.error, true);
    Model.current = {name: r.data.name, text: r.data.text, etag: r.data.etag};
    showMission();
    status("opened " + r.data.name);
    await refreshList();
  }

  // The page's own check at once, the game's reader a moment later.
  function validateSoon(delay) {
    clearTimeout(validateTimer);
    const text = $("text").value;
    if (Model.current) Model.current.text = text;
    const parsed = Model.parse(text);
    const local = parsed.error || JsonSchema.check(MissionSchema, parsed.value);
    if (local) showMessages([{line: 0, text: local}]);
    drawMap(parsed.value);
    validateTimer = setTimeout(async () => {
      const serial = ++validateSerial;
      const r = await Server.validate(text);
      if (serial !== validateSerial || r.status !== 200) return;
      showMessages(r.data.messages);
    }, delay);
  }

  async function save(etag) {
    const m = Model.current;
    if (!m) return;
    const r = await Server.save(m.name, $("text").value, etag);
    if (r.status === 409) {
      conflictData = r.data;
      $("conflict-text").textContent = r.data.error + ": reload the file from disk, or overwrite it with this text.";
      $("conflict").hidden = false;
      return status("not saved: " + r.data.error, true);
    }
    if (r.status !== 200) return status(r.data.error, true);
    m.etag = r.data.etag;
    $("conflict").hidden = true;
    showMessages(r.data.messages);
    status("saved " + r.data.name + (r.data.valid ? "" : " (not valid yet)"));
    await refreshList();
  }

  async function run(mode) {
    const m = Model.current;
    if (!m) return;
    const r = await Server.run(mode, m.name);
    if (r.status !== 200) return status(r.data.error, true);
    status((mode === "fly" ? "flying " : "exploring ") + m.name + " (game " + r.data.pid + ")");
  }

  async function world(year) {
    if (!worlds[year]) {
      const r = await Server.world(year);
      if (r.status !== 200) return null;
      worlds[year] = r.data.worlds[String(year)];
    }
    return worlds[year];
  }

  async function drawMap(value) {
    const year = value ? Model.year(value) : Number($("year").value);
    $("year").value = String(year);
    const w = await world(year);
    const canvas = $("map");
    const c = canvas.getContext("2d");
    c.clearRect(0, 0, canvas.width, canvas.height);
    if (!w) return;
    const places = w.airbases.concat(w.places);
    let x0 = Infinity, z0 = Infinity, x1 = -Infinity, z1 = -Infinity;
    for (const p of places) {
      x0 = Math.min(x0, p.x); x1 = Math.max(x1, p.x); z0 = Math.min(z0, p.z); z1 = Math.max(z1, p.z);
    }
    if (!isFinite(x0)) { x0 = 0; z0 = 0; x1 = 262144; z1 = 262144; }
    const pad = 5000, size = Math.max(x1 - x0, z1 - z0) + 2 * pad;
    const sx = x => (x - x0 + pad) / size * canvas.width;
    const sz = z => canvas.height - (z - z0 + pad) / size * canvas.height;
    const colours = {roads: "#777", rivers: "#36c", lakes: "#69c", forests: "#5a5", towns: "#b96", hills: "#a86", runways: "#333"};
    for (const key of Object.keys(colours)) {
      c.strokeStyle = colours[key];
      for (const outline of w[key] || []) {
        c.beginPath();
        for (let i = 0; i + 1 < outline.length; i += 2) (i ? c.lineTo : c.moveTo).call(c, sx(outline[i]), sz(outline[i + 1]));
        if (outline.length > 4) c.closePath();
        c.stroke();
      }
    }
    c.font = "10px sans-serif";
    const dot = (x, z, colour, label) => {
      c.fillStyle = colour;
      c.fillRect(sx(x) - 2, sz(z) - 2, 5, 5);
      if (label) c.fillText(label, sx(x) + 4, sz(z) - 3);
    };
    for (const p of w.places) dot(p.x, p.z, "#654", p.name);
    for (const a of w.airbases) dot(a.x, a.z, "#004", a.name);
    for (const p of Model.points(value)) dot(p.x, p.z, p.waypoint ? "#06a" : "#c00", p.label);
    const shown = markers.filter(m => m.year === year);
    for (const m of shown) dot(m.x, m.z, "#c0c", m.name);
    $("map-note").textContent = shown.length + " marker(s) of explore mode in " + year;
  }

  async function start() {
    document.addEventListener("securitypolicyviolation", e => {
      violations.push(e.violatedDirective);
      status("blocked by the page's policy: " + e.violatedDirective, true);
    });
    if (!Server.hasKey()) return status("no session key: open the address the program printed", true);
    $("text").addEventListener("input", () => validateSoon(300));
    $("save").addEventListener("click", () => save(Model.current && Model.current.etag));
    $("reload").addEventListener("click", () => Model.current && open(Model.current.name));
    $("overwrite").addEventListener("click", () => save(conflictData && conflictData.exists ? conflictData.etag : ""));
    $("run-fly").addEventListener("click", () => run("fly"));
    $("run-explore").addEventListener("click", () => run("explore"));
    $("close-mission").addEventListener("click", async () => {
      Model.current = null;
      showMission();
      await refreshList();
    });
    $("new-form").addEventListener("submit", e => {
      e.preventDefault();
      const name = $("new-name").value.trim();
      if (!name) return;
      Model.current = {name: name.endsWith(".json") ? name : name + ".json", text: Model.template(name), etag: ""};
      showMission();
      status("new mission " + Model.current.name + ": not saved yet");
    });
    $("year").addEventListener("change", () => drawMap(null));
    $("close").addEventListener("click", async () => {
      const r = await Server.shutdown();
      status(r.status === 200 ? "the editor has stopped; close this tab" : "cannot stop the editor", r.status !== 200);
    });
    const m = await Server.markers();
    if (m.status === 200 && Array.isArray(m.data.markers)) markers = m.data.markers;
    await refreshList();
    await drawMap(null);
    status("ready");
  }

  return {start: start, violations: violations};
})();

document.addEventListener("DOMContentLoaded", () => Editor.start());

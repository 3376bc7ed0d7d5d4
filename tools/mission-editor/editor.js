// The page: the mission list, the map where one works (palette placement,
// selection, dragging, zoom and pan), the property panel, the problems
// list, the mission text, undo and redo, saving with the file's ETag (a
// conflict offers reload or overwrite), runs of what is on screen, and the
// service's state. Texts go in through textContent only.
"use strict";

const Editor = (() => {
  const $ = id => document.getElementById(id);
  const violations = [];
  const worlds = {};      // year -> the world data of /api/world
  const worldLoading = {};  // year -> the request for it on its way
  const worldFailed = {};   // year -> why it could not be loaded
  let types = [];         // the object types of the world data
  let markers = [];
  let listed = [];        // the last mission list
  let cur = null;         // the open mission
  let service = "ok";     // "ok", "stale" (401), "down", or "stopped" (closed from this page)
  let missionsDir = "";   // where the service keeps the missions (/api/info)
  let pollTimer = 0;
  const games = [];       // {pid, mode, name} of the last games this page started
  const following = [];   // those of them not yet known to have ended
  const ends = [];        // {pid, kind ("ok", "bad", "unknown"), text}: how they ended, until dismissed
  let validateTimer = 0, validateSerial = 0;
  let conflictData = null;
  let tool = null;        // {kind: "object", type} or {kind: "waypoint"}
  let variant = -1;       // the variant shown; -1 every variant
  let problems = [];
  let problemPaths = new Set();
  const view = {cx: 131072, cz: 131072, scale: 0.003, fitted: false};
  let drawn = [];         // what the last frame drew, for hits and the tests

  // --- status and service state ---------------------------------------------------

  function status(text, bad) {
    // Closed from this page: that stays the news, whatever comes after.
    if (service === "stopped" && text !== STOPPED) return;
    $("status").textContent = text;
    $("status").className = bad ? "bad" : "ok";
  }

  // What an edit did; a service that is not there stays the news.
  function said(text) {
    if (service === "ok") status(text);
  }

  const STALE = "this page's key is stale: open the address the program printed";
  const DOWN = "the editor service does not answer: has the program stopped?";
  const STOPPED = "the editor has stopped; close this tab";
  const serviceTrouble = () => (service === "stale" ? STALE : service === "stopped" ? STOPPED : DOWN);

  function serviceAnswer(a) {
    if (service === "stopped") return;
    if (a.status === 200 && a.data.server === true && typeof a.data.missions_dir === "string") missionsDir = a.data.missions_dir;
    if (a.status === 401) return setService("stale");
    if (a.status === 0) return setService("down");
    if (service !== "ok") setService("ok");
  }

  function setService(state) {
    if (state === service) return;
    const was = service;
    service = state;
    if (state !== "ok") status(serviceTrouble(), state !== "stopped");
    else if (was !== "ok") {
      status("the editor service answers again");
      refreshList();
    }
    renderList();
    draw();
  }

  // --- the mission and its text ------------------------------------------------------

  // Once the editor is closed nothing is unsaved: the close saved or
  // discarded it, and nothing can be saved any more.
  const dirty = () => service !== "stopped" && !!cur && (cur.isNew || cur.text !== cur.savedText);

  // Work is taken only while it can be kept: after Close the editor
  // nothing can be saved, so every path that edits the mission asks this,
  // and the controls that edit are read-only or disabled by it.
  const editable = () => !!cur && service !== "stopped";

  // The text changed (typed, edited on the map or in the panel, undone):
  // parse it, draw it, check it. push: make it an undo step, what: what
  // made it (typing says nothing: the status line is cleared), selection:
  // what it leaves selected (by default the selected object or waypoint
  // wherever the change moved it, or nothing once it is gone), caret: where
  // a person's edit of the text left the cursor.
  function setText(text, how) {
    how = how || {};
    const parsed = Model.parseJson(text);
    let selection = how.selection, held;
    if (selection === undefined && cur.selection && cur.selection[0] !== "mission") {
      const span = selectionSpan();
      held = span && Model.carry(span, Model.changed(cur.text, text, how.caret));
      if (parsed.root) selection = held ? Model.entryAt(parsed.root, cur.selection.slice(0, -1), held) : null;
    }
    cur.text = text;
    cur.root = parsed.root;
    cur.held = parsed.root ? undefined : held;
    cur.parseError = parsed.error;
    if (parsed.root) {
      cur.value = Model.plain(parsed.root);
      cur.shown = {text: text, root: parsed.root};
    }
    placeItems();
    if (how.push !== false) {
      cur.history.push(text, {before: cur.selection, after: selection === undefined ? cur.selection : selection,
                              typing: how.typing, what: how.typing ? "typing in the text" : how.what});
    }
    if (how.typing) said("");
    if (!how.fromTextarea) showText();
    if (selection !== undefined) cur.selection = selection;
    afterChange();
    if (how.validate !== false) validateSoon(how.typing ? 400 : 150);
  }

  // Where the selected object or waypoint lies in the text now: from the
  // text's tree; while the text is not JSON, as carried through the edits
  // since it was, or (when it was selected or gone back to since) where
  // the text the map shows has it, carried over the difference.
  function selectionSpan() {
    if (cur.root) {
      const node = Model.nodeAt(cur.root, cur.selection);
      return node ? {s: node.s, e: node.e} : null;
    }
    if (cur.held !== undefined) return cur.held;
    const node = cur.shown ? Model.nodeAt(cur.shown.root, cur.selection) : null;
    return node ? Model.carry({s: node.s, e: node.e}, Model.changed(cur.shown.text, cur.text)) : null;
  }

  // The open mission's text into the textarea, in the textarea's line ends.
  function showText() {
    const t = $("text");
    const shown = cur.crlf ? cur.text.replace(/\r\n/g, "\n") : cur.text;
    if (t.value !== shown) {
      const top = t.scrollTop;
      t.value = shown;
      t.scrollTop = top;
    }
  }

  // The text as the textarea holds it, in the file's own line ends.
  const textareaText = () => (cur.crlf ? $("text").value.replace(/\r?\n/g, "\r\n") : $("text").value);

  // The textarea's cursor as an offset into that text.
  function textareaCaret() {
    const t = $("text");
    const head = t.value.slice(0, t.selectionEnd);
    return cur.crlf ? head.replace(/\r?\n/g, "\r\n").length : head.length;
  }

  async function afterChange() {
    renderYear();
    await ensureWorld();
    if (!cur) return;
    if (cur.selection && !selectedItem() && cur.selection[0] !== "mission") cur.selection = null;
    renderTitle();
    renderVariants();
    renderPlaced();
    renderList();
    renderEditing();
  }

  // What depends on where the game puts things: the panel, the list of what
  // is not on the map, the map and the note under it.
  function renderPlaced() {
    renderProps();
    renderUnresolved();
    draw();
    $("map-note").textContent = !cur ? ""
      : cur.parseError ? "The text is not JSON yet (line " + cur.parseError.line + "): the map waits for it to parse."
      : unreadable(cur) ? "The game cannot read this mission (the problems say why): the map waits for one it can read."
      : "";
  }

  // The last answer was of a text the game cannot read, and none has come
  // for the text now (one that has counts, whatever came between).
  function unreadable(m) {
    return m.unreadable && !(m.answer && m.answer.text === m.text);
  }

  // --- where the game puts things: the service's answer ------------------------------

  // The check's answer says where the game puts each point of the text it
  // checked (its compiler's own placement); the page draws and prints only
  // those. cur.answer: {text, root, value, points} of the last answer with
  // points. Until the answer for the text now comes, each entry shows the
  // point of the entry it was in that text (its span carried over the
  // edits since); one that is new waits, and so does everything while the
  // text is not JSON or the last answer was of a text the game cannot read
  // (no points). A drag shows its own offset while the text is the one it
  // made, until the answer for it comes.
  function takeAnswer(m, text, root, points) {
    m.unreadable = !points;
    if (points && root) m.answer = {text: text, root: root, value: Model.plain(root), points: points};
    if (m !== cur) return;
    placeItems();
    if (points && !m.placedOnce) {
      // The first points of a mission just opened: the map fits them.
      m.placedOnce = true;
      view.fitted = false;
    }
    renderPlaced();
  }

  function placeItems() {
    const v = cur.value;
    const out = {items: [], start: null, landing: null, origin: null};
    cur.resolved = out;
    const a = unreadable(cur) ? null : cur.answer;
    const parsed = !!cur.root;
    const current = parsed && !!a && a.text === cur.text;
    const change = parsed && a && !current ? Model.changed(cur.text, a.text) : null;
    const waiting = !parsed ? "the map waits for the text to parse"
      : unreadable(cur) ? "the map waits for a mission the game can read" : "being checked";
    // The answer's entry of list[i] of the text now: its point, its value then.
    const entryOf = (list, i) => {
      if (!parsed || !a || !Array.isArray(a.points[list])) return null;
      let k = i;
      if (!current) {
        const node = Model.nodeAt(cur.root, [list, i]);
        const span = node && Model.carry({s: node.s, e: node.e}, change);
        const at = span && Model.entryAt(a.root, [list], span);
        if (!at) return null;
        k = at[1];
      }
      const point = a.points[list][k];
      return point ? {point: point, value: (a.value[list] || [])[k], index: k} : null;
    };
    const base = key => {
      const b = {kind: "base", path: [key], label: key === "start" ? "START" : "LANDING", x: null, z: null,
                 problem: "", waiting: "", name: ""};
      const p = parsed && a ? a.points[key] : null;
      if (!p) b.waiting = waiting;
      else if (typeof p.x === "number") Object.assign(b, {x: p.x, z: p.z, name: p.name || ""});
      else b.problem = p.reason || "not known";
      // The air base the answer found, while the text names the same one.
      const side = v && typeof v === "object" ? v[key] : undefined;
      b.same = !!p && a && JSON.stringify(a.value[key]) === JSON.stringify(side);
      return b;
    };
    if (!v || typeof v !== "object" || Array.isArray(v)) return;
    out.start = base("start");
    out.landing = base("landing");
    out.origin = parsed && a && a.points.start.offsets_from || null;
    const moved = cur.moved && cur.moved.text === cur.text && !current ? Model.pathText(cur.moved.path) : "";
    for (const list of ["objects", "waypoints"]) {
      (Array.isArray(v[list]) ? v[list] : []).forEach((o, i) => {
        const e = entryOf(list, i);
        const p = e ? e.point : null;
        const value = o && typeof o === "object" ? o : {};
        const label = list === "objects" ? String(value.id || value.type || "object") : String(value.name || "waypoint");
        const item = {kind: list === "objects" ? "object" : "waypoint", path: [list, i], index: i, x: null, z: null,
                      problem: "", waiting: p ? "" : waiting, label: label, way: Model.wayOf(o),
                      variants: Array.isArray(value.variants) ? value.variants : null, value: o,
                      side: p ? p.side : undefined,
                      // The place the answer found, while the entry names the same one.
                      place: p && p.name && e.value && e.value.location === value.location ? p.name : ""};
        if (p && typeof p.x === "number") {
          item.x = p.x;
          item.z = p.z;
        } else if (p) {
          item.problem = p.reason || "not known";
        }
        if (e && list === "waypoints" && a.points.landing.waypoint === e.index) item.landing = true;
        if (moved && moved === Model.pathText(item.path)) Object.assign(item, {x: cur.moved.x, z: cur.moved.z, problem: "", waiting: ""});
        out.items.push(item);
      });
    }
  }

  // The answer for the text as it is now, asked for at once when the one
  // that came last is not; null when the text is not JSON or the service
  // does not answer.
  async function answerNow() {
    const m = cur;
    if (!m || !m.root) return null;
    if (!(m.answer && m.answer.text === m.text)) {
      clearTimeout(validateTimer);
      await checkNow(m);
    }
    return cur === m && m.answer && m.answer.text === m.text ? m.answer : null;
  }

  // An edit of the map or the panel: fn(text, root) gives the new text;
  // what says what it did (the undo step's name and the status line, which
  // says: instead when given).
  function edit(fn, what, how) {
    how = how || {};
    if (!editable()) return false;
    if (!cur.root) {
      status("the text is not JSON: mend it first (the problems list says where)", true);
      return false;
    }
    const text = fn(cur.text, cur.root);
    if (text === cur.text) return false;
    setText(text, {selection: how.selection === undefined ? cur.selection : how.selection, what: what});
    said(how.says || what);
    return true;
  }

  // Several edits as one text, each made on the text the one before gave.
  function applySteps(text, steps) {
    for (const step of steps) {
      const root = Model.parseJson(text).root;
      if (!root) break;
      text = step(text, root);
    }
    return text;
  }

  function undo() {
    if (!editable()) return;
    const u = cur.history.undo();
    if (!u) return;
    setText(u.text, {push: false, selection: u.selection});
    said(u.what ? "undone: " + u.what : "undone");
  }

  function redo() {
    if (!editable()) return;
    const u = cur.history.redo();
    if (!u) return;
    setText(u.text, {push: false, selection: u.selection});
    said(u.what ? "redone: " + u.what : "redone");
  }

  // The edit pane's controls by editable(); the palette and the property
  // fields ask it where they are drawn.
  function renderEditing() {
    const on = editable();
    $("text").readOnly = !on;
    $("undo").disabled = !on || !cur.history.canUndo();
    $("redo").disabled = !on || !cur.history.canRedo();
    $("close-mission").disabled = !on;
  }

  function renderTitle() {
    const name = cur ? cur.name : "";
    $("mission-name").textContent = cur ? (dirty() ? "\u25cf " : "") + name + (cur.isNew ? " (new)" : "") : "";
    $("mission-name").title = dirty() ? "unsaved changes" : "";
    document.title = (cur ? (dirty() ? "\u25cf " : "") + name + " \u2013 " : "") + "Zembrel mission editor";
  }

  // --- asking before work is dropped --------------------------------------------------

  function ask(text, yes, no) {
    return new Promise(resolve => {
      const d = $("ask");
      $("ask-text").textContent = text;
      $("ask-yes").textContent = yes;
      $("ask-no").textContent = no || "";
      $("ask-no").hidden = !no;
      const done = answer => {
        for (const [id, fn] of handlers) $(id).removeEventListener("click", fn);
        d.removeEventListener("cancel", onCancel);
        if (d.open) d.close();
        resolve(answer);
      };
      const handlers = [["ask-yes", () => done("yes")], ["ask-no", () => done("no")], ["ask-cancel", () => done("cancel")]];
      const onCancel = e => {
        e.preventDefault();
        done("cancel");
      };
      for (const [id, fn] of handlers) $(id).addEventListener("click", fn);
      d.addEventListener("cancel", onCancel);
      d.showModal();
      $("ask-yes").focus();
    });
  }

  // True when the open mission's edits may go (saved first when asked).
  async function mayDrop(what) {
    if (!dirty()) return true;
    const answer = await ask(cur.name + " has unsaved changes. " + what, "Save first", "Discard the changes");
    if (answer === "cancel") return false;
    if (answer === "no") return true;
    return await save(cur.isNew ? "" : cur.etag);
  }

  // --- the list -------------------------------------------------------------------------

  async function refreshList() {
    if (service === "stopped") return;
    const r = await Server.list();
    if (r.status === 200 && Array.isArray(r.data.missions)) listed = r.data.missions;
    else if (r.status !== 401 && r.status !== 0) status(r.data.error || "cannot list the missions", true);
    renderList();
  }

  function renderList() {
    const list = $("missions");
    const note = $("list-note");
    const empty = $("list-empty");
    if (service !== "ok") {
      list.hidden = true;
      empty.hidden = true;
      note.hidden = false;
      note.textContent = serviceTrouble();
      note.classList.toggle("bad", service !== "stopped");
      return;
    }
    list.hidden = false;
    note.hidden = true;
    empty.hidden = listed.length > 0;
    empty.textContent = "No missions yet in " + (missionsDir || "the configuration folder's missions folder") +
                        ". New (below) starts one there.";
    const focused = document.activeElement && document.activeElement.dataset
      ? document.activeElement.dataset.mission : undefined;
    list.replaceChildren();
    for (const m of listed) {
      const li = document.createElement("li");
      li.dataset.mission = m.name;
      li.tabIndex = 0;
      li.setAttribute("role", "button");
      if (!m.valid) li.classList.add("invalid");
      if (!m.editable) li.classList.add("locked");
      const open = cur && cur.name === m.name;
      if (open) {
        li.classList.add("open");
        li.setAttribute("aria-current", "true");
      }
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = m.name;
      li.appendChild(name);
      if (open && dirty()) {
        const mark = document.createElement("span");
        mark.className = "dirty-mark";
        mark.textContent = " \u25cf";
        mark.title = "unsaved changes";
        li.appendChild(mark);
      }
      const title = document.createElement("span");
      title.className = "title";
      title.textContent = m.editable ? (m.valid ? m.title : m.reason) : "the editor cannot name this file";
      li.appendChild(title);
      if (m.editable) {
        li.addEventListener("click", () => open || openMission(m.name));
        li.addEventListener("keydown", e => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            if (!open) openMission(m.name);
          }
        });
      }
      li.addEventListener("keydown", e => {
        if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
        e.preventDefault();
        const next = e.key === "ArrowDown" ? li.nextElementSibling : li.previousElementSibling;
        if (next) next.focus();
      });
      list.appendChild(li);
      if (focused === m.name) li.focus();
    }
  }

  // --- opening, saving, closing ----------------------------------------------------------

  async function openMission(name, force) {
    if (!force && !(await mayDrop("Open " + name + " all the same?"))) return;
    const r = await Server.get(name);
    if (r.status !== 200) return status(r.data.error, true);
    show({name: r.data.name, text: r.data.text, etag: r.data.etag, isNew: false});
    status("opened " + r.data.name);
    refreshList();
  }

  function show(m) {
    tool = null;
    if (!m) {
      cur = null;
      $("edit-pane").hidden = true;
      $("problems-box").hidden = true;
      document.body.classList.remove("editing");
      renderYear();
      renderVariants();
      $("conflict").hidden = true;
      problems = [];
      problemPaths = new Set();
      renderProblems();
      renderTitle();
      renderList();
      renderPalette();
      renderPlaced();
      return;
    }
    // shown: the last text that was JSON and its tree, which the map and the
    // panel show (value); held: while the text is not JSON, where the
    // selection lies in it (null: the edits took it; undefined: not known).
    cur = {name: m.name, etag: m.etag, isNew: m.isNew, savedText: m.text, text: m.text, crlf: m.text.includes("\r\n"),
           history: new Model.History(m.text), selection: null, root: null, value: null, shown: null, held: undefined,
           parseError: null, resolved: null, answer: null, unreadable: false, moved: null, placedOnce: false};
    $("edit-pane").hidden = false;
    $("problems-box").hidden = false;
    document.body.classList.add("editing");
    $("conflict").hidden = true;
    problems = [];
    view.fitted = false;
    variant = -1;
    $("text").value = "";
    setText(m.text, {push: false});
    renderPalette();
  }

  async function save(etag) {
    if (!cur || service === "stopped") return false;
    const m = cur;
    const text = m.text;
    const r = await Server.save(m.name, text, etag);
    if (r.status === 409) {
      conflictData = r.data;
      const isNewName = m.isNew && r.data.exists;
      $("conflict-text").textContent = isNewName
        ? r.data.error + ": choose another name for the new mission (New), or open the one on disk from the list."
        : r.data.error + ": reload the file from disk (your changes go), or overwrite it with this text.";
      $("overwrite").hidden = isNewName;
      $("reload").hidden = isNewName;
      $("conflict").hidden = false;
      status("not saved: " + r.data.error, true);
      return false;
    }
    if (r.status !== 200) {
      status("not saved: " + (r.data.error || "the service answered " + r.status), true);
      return false;
    }
    m.etag = r.data.etag;
    m.savedText = text;
    m.isNew = false;
    $("conflict").hidden = true;
    if (cur === m) {
      // The answer's messages are about the text sent; a later one is being checked.
      if (m.text === text) {
        takeAnswer(m, text, m.root, r.data.points);
        showProblems(r.data.messages || []);
      }
      renderTitle();
    }
    status("saved " + r.data.name + (r.data.valid ? "" : " (not valid yet)"));
    await refreshList();
    return true;
  }

  async function run(mode) {
    if (!cur || service === "stopped") return;
    const name = cur.name;
    if (dirty()) {
      const answer = await ask("Fly and Explore run the saved file. Save " + name + " first?",
                               mode === "fly" ? "Save and fly" : "Save and explore");
      if (answer !== "yes" || !(await save(cur.isNew ? "" : cur.etag))) return;
    }
    const r = await Server.run(mode, name);
    // A mission the game would refuse: the service says why, as it does
    // for the problems list.
    if (r.status === 422 && Array.isArray(r.data.messages) && r.data.messages.length) {
      const p = problemOf(r.data.messages[0]);
      return status("cannot " + mode + " " + name + ": " + whereOf(p) + ": " + p.text, true);
    }
    if (r.status !== 200) return status(r.data.error, true);
    // The service runs four at most.
    const game = {pid: r.data.pid, mode: mode, name: name};
    games.push(game);
    if (games.length > 4) games.shift();
    following.push(game);  // until its end is said: the poll takes it off
    status("game " + r.data.pid + " started (" + (mode === "fly" ? "fly " : "explore ") + name + ")");
  }

  // With the service's poll: the games this page started that have ended,
  // each in the list of games' ends (the status line stays the author's).
  // One that failed (before its flight, mostly: a file the game refuses, its
  // data gone, or killed) is said in red with the game's own last message,
  // and stays until it is dismissed; one that was left from the mission's
  // screens, before or after its flight (which ends with status 1), is said
  // to have ended; one whose end the service no longer keeps, as not known.
  async function followGames() {
    if (!following.length || service !== "ok") return;
    const r = await Server.games();
    if (r.status !== 200 || !Array.isArray(r.data.games)) return;
    const count = ends.length;
    for (const game of following.slice()) {
      const known = r.data.games.find(g => g.pid === game.pid);
      if (known && known.running) continue;
      following.splice(following.indexOf(game), 1);
      const what = "game " + game.pid + " (" + game.mode + " " + game.name + ") ended";
      // The service keeps the latest few ends: one it no longer has is said so.
      if (!known) ends.push({pid: game.pid, kind: "unknown", text: what + " (how, the service no longer keeps)"});
      else ends.push({pid: game.pid, kind: known.failed ? "bad" : "ok",
                      text: known.failed ? what + " with status " + known.status + (known.message ? ": " + known.message : "")
                                         : what});
    }
    // The list is built anew only when an end came (a dismiss button under
    // the pointer stays the same button).
    if (ends.length === count) return;
    // Kept to a few: the oldest ordinary end goes first, a failure last.
    while (ends.length > ENDS_KEPT) {
      const k = ends.findIndex(e => e.kind !== "bad");
      ends.splice(k < 0 ? 0 : k, 1);
    }
    renderEnds();
  }

  const ENDS_KEPT = 8;

  function renderEnds() {
    const list = $("games");
    list.replaceChildren();
    list.hidden = !ends.length;
    for (const e of ends) {
      const li = document.createElement("li");
      li.dataset.pid = String(e.pid);
      li.className = e.kind;
      const text = document.createElement("span");
      text.textContent = e.text;
      const dismiss = document.createElement("button");
      dismiss.type = "button";
      dismiss.className = "dismiss";
      dismiss.textContent = "\u00d7";
      dismiss.title = "dismiss";
      dismiss.setAttribute("aria-label", "dismiss: " + e.text);
      dismiss.addEventListener("click", () => {
        ends.splice(ends.indexOf(e), 1);
        renderEnds();
      });
      li.append(text, dismiss);
      list.appendChild(li);
    }
  }

  // True when the editor may be closed: unsaved edits are saved or dropped
  // first, and the games started from here (the last four), which the
  // close does not end, are named.
  async function mayClose() {
    if (!games.length) return await mayDrop("Close the editor all the same?");
    const what = "Close the editor all the same? Note: a game started from this page may still be running; " +
                 "it keeps running (" + games.map(g => "game " + g.pid + ", " + g.mode + " " + g.name).join("; ") + ").";
    if (dirty()) return await mayDrop(what);
    return (await ask(what, "Close the editor")) === "yes";
  }

  // Closed from this page: nothing is asked any more, so that the
  // service's silence does not turn this into an error, what needs the
  // service is disabled, and so is what edits (editable() is false now).
  function closed() {
    Server.stop();
    clearInterval(pollTimer);
    clearTimeout(validateTimer);
    for (const id of ["new", "save", "run-fly", "run-explore", "close", "reload", "overwrite"]) $(id).disabled = true;
    setService("stopped");
    renderTitle();
    setTool(null);
    if (cur) {
      renderEditing();
      renderProps();
    }
    $("map").setAttribute("aria-label", "map, read-only since the editor has stopped: arrows pan, + and - zoom, " +
                          "N and P select the next or previous item");
  }

  // --- checking ----------------------------------------------------------------------

  // The service's reader checks the text a moment after the last change; its
  // message is the one shown (the page does not word faults itself).
  function validateSoon(delay) {
    clearTimeout(validateTimer);
    $("check-note").className = "";
    if (service === "stopped") {
      $("check-note").textContent = "(not checked: the editor has stopped)";
      return;
    }
    $("check-note").textContent = "(checking\u2026)";
    const m = cur;
    validateTimer = setTimeout(() => checkNow(m), delay);
  }

  // The check of the mission's text as it is now: its problems, and where
  // the game puts each point.
  async function checkNow(m) {
    const serial = ++validateSerial;
    const text = m.text, root = m.root;
    const r = await Server.validate(text);
    if (serial !== validateSerial || cur !== m || m.text !== text) return;
    if (r.status !== 200) {
      $("check-note").textContent = "(not checked: " + (r.data.error || r.status) + ")";
      return;
    }
    takeAnswer(m, text, root, r.data.points);
    showProblems(r.data.messages || []);
  }

  // The service's messages in the problems list and on the map.
  function showProblems(messages) {
    problems = messages.map(problemOf);
    problemPaths = new Set(problems.filter(p => p.path.length >= 2 && typeof p.path[1] === "number")
      .map(p => Model.pathText(p.path.slice(0, 2))));
    renderProblems();
    renderProps();
    draw();
  }

  // One {line, text} of the service as {line, column, text, path}: its
  // "line N: " prefix, or the JSON reader's "line N, column C: " after
  // "not JSON: ", goes (the entry names line and column once, a column the
  // message does not give found in the open text); the path in it leads to
  // the object.
  function problemOf(m) {
    let text = String(m.text || "");
    let line = m.line || 0, column = 0;
    const prefix = /^line (\d+): /.exec(text);
    if (prefix) {
      line = line || Number(prefix[1]);
      text = text.slice(prefix[0].length);
    }
    const json = /^not JSON: line (\d+), column (\d+): /.exec(text);
    if (json) {
      line = Number(json[1]);
      column = Number(json[2]);
      text = "not JSON: " + text.slice(json[0].length);
    }
    const pathMatch = /^([a-z_]+(?:\[\d+\])?(?:\.[a-z_]+(?:\[\d+\])?)*): /.exec(text);
    const path = pathMatch ? Model.parsePath(pathMatch[1]) : [];
    if (!column && line && cur) {
      const node = cur.root && path.length ? Model.nodeAt(cur.root, path[0] === "mission" ? path.slice(1) : path) : null;
      const at = node ? Model.lineColumn(cur.text, node.s) : null;
      if (at && at.line === line) column = at.column;
      else {
        const start = Model.lineStart(cur.text, line);
        const lineText = cur.text.slice(start, cur.text.indexOf("\n", start) < 0 ? undefined : cur.text.indexOf("\n", start));
        column = lineText.search(/\S/) + 1 || 1;
      }
    }
    return {line: line, column: column, text: text, path: path};
  }

  const whereOf = p => (p.line ? "line " + p.line + (p.column ? ", column " + p.column : "") : "the mission");

  function renderProblems() {
    const list = $("problems");
    list.replaceChildren();
    const note = $("check-note");
    if (!cur) {
      note.textContent = "";
      return;
    }
    note.textContent = problems.length ? "(" + problems.length + (problems.length === 1 ? " problem)" : " problems)")
                                       : "(none: the game accepts this mission)";
    note.className = problems.length ? "" : "ok";
    for (const p of problems) {
      const li = document.createElement("li");
      li.tabIndex = 0;
      li.setAttribute("role", "button");
      const where = document.createElement("span");
      where.className = "where";
      where.textContent = whereOf(p);
      const what = document.createElement("span");
      what.textContent = p.text;
      li.append(where, what);
      const go = () => goToProblem(p);
      li.addEventListener("click", go);
      li.addEventListener("keydown", e => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          go();
        }
      });
      list.appendChild(li);
    }
  }

  function goToProblem(p) {
    const target = p.path.length >= 2 && (p.path[0] === "objects" || p.path[0] === "waypoints") && typeof p.path[1] === "number"
      ? p.path.slice(0, 2) : ["mission"];
    select(target);
    if (p.line) textCursor(p.line, p.column || 1);
  }

  // The text cursor on a line and column, the line in view.
  function textCursor(line, column) {
    const t = $("text");
    const text = t.value;
    const start = Model.lineStart(text, line);
    const end = text.indexOf("\n", start);
    const at = Math.min(start + Math.max(0, column - 1), end < 0 ? text.length : end);
    t.focus();
    t.setSelectionRange(at, at);
    const lineHeight = parseFloat(getComputedStyle(t).lineHeight) || 17;
    t.scrollTop = Math.max(0, (line - 1) * lineHeight - t.clientHeight / 2);
  }

  // --- selection and the property panel ---------------------------------------------------

  function selectedItem() {
    if (!cur || !cur.selection || !cur.resolved) return null;
    const key = Model.pathText(cur.selection);
    return cur.resolved.items.find(i => Model.pathText(i.path) === key) || null;
  }

  function select(path) {
    if (!cur) return;
    cur.selection = path;
    cur.held = undefined;
    renderProps();
    draw();
  }

  let propsSignature = "";

  function optionsFor(name, item) {
    const w = worldOf();
    const v = cur.value || {};
    switch (name) {
      case "types": {
        const list = types.map(t => [t.name, t.name + " (" + t.kind + ")"]);
        const now = item && item.value ? item.value.type : undefined;
        if (typeof now === "string" && !types.some(t => t.name.toLowerCase() === now.toLowerCase()))
          list.unshift([now, now + " (not a type of the game)"]);
        return list;
      }
      case "places": return w ? w.places.map(p => [p.name, p.name]) : [];
      case "near": {
        const out = [["start", "the start point"]];
        const objects = Array.isArray(v.objects) ? v.objects : [];
        const limit = item && item.kind === "object" ? item.index : objects.length;
        for (let i = 0; i < limit; i++) if (objects[i] && objects[i].id) out.push([objects[i].id, objects[i].id]);
        return out;
      }
      case "tiers": return [["0", "none (every difficulty)"], ["1", "first gate"], ["3", "second gate"]];
      case "slots": return [["", "none"], ["0", "0"], ["1", "1"], ["2", "2"], ["3", "3"], ["4", "4"]];
      case "years": return Model.YEARS.map(y => [String(y), String(y)]);
      case "start":
      case "landing": {
        const out = [["random", "a random air base"]].concat(w ? w.airbases.filter(b => b.name).map(b => [b.name, b.name]) : []);
        if (name === "landing") {
          for (const wp of Array.isArray(v.waypoints) ? v.waypoints : [])
            if (wp && typeof wp.name === "string" && wp.name) out.push(["waypoint:" + wp.name, "waypoint " + wp.name]);
        }
        const c = sideChoice(name);
        const own = out.find(o => o[0] === c.value);
        if (!own) out.push([c.value, c.missing]);
        else if (c.objective >= 0) own[1] += " (from objectives[" + c.objective + "])";
        return out;
      }
      default: return [];
    }
  }

  // The start or landing as the game takes it (model.js's rule, which the
  // panel's fields show; the map draws the answer's): the choice's value, a label for it when the list has no such
  // entry, and the land objective that decides it (-1: the file's key).
  function sideChoice(key) {
    const v = cur.value || {};
    const w = worldOf();
    const side = key === "landing" ? Model.landingOf(v) : Object.assign({objective: -1}, Model.startOf(v));
    if (side.kind === "random") return {value: "random", missing: "a random air base", objective: side.objective};
    if (side.kind === "waypoint") {
      const wp = (Array.isArray(v.waypoints) ? v.waypoints : [])
        .find(x => x && typeof x.name === "string" && x.name.toLowerCase() === side.name.toLowerCase());
      return wp ? {value: "waypoint:" + wp.name, missing: "waypoint " + wp.name, objective: side.objective}
                : {value: "waypoint:" + side.name, missing: "waypoint " + side.name + " (no such waypoint)", objective: side.objective};
    }
    // The air base as the game found it (the check's answer), while the text
    // still names the one that answer was for.
    const found = cur.resolved && cur.resolved[key];
    const name = found && found.same && found.name ? found.name : side.name;
    return {value: name,
            missing: side.name + (found && found.same && found.problem ? " (" + found.problem + ")" : ""), objective: -1};
  }

  // The value a field shows.
  function fieldValue(field, item, holder) {
    if (field.kind === "way") return item.way || "xz";
    if (!item && (field.key === "start" || field.key === "landing")) return sideChoice(field.key).value;
    const v = holder[field.key];
    // The place as the game found it (the check's answer).
    if (field.key === "location" && typeof v === "string") return item && item.place ? item.place : v;
    if (field.key === "type" && typeof v === "string") {
      const t = types.find(t => t.name.toLowerCase() === v.toLowerCase());
      return t ? t.name : v;
    }
    return v;
  }

  function renderProps() {
    const form = $("props");
    if (!cur) {
      form.replaceChildren();
      propsSignature = "";
      return;
    }
    const item = selectedItem();
    const kind = item ? item.kind : "mission";
    const holder = item ? (item.value && typeof item.value === "object" ? item.value : {}) : (cur.value || {});
    const fields = MissionFields[kind];
    const pathKey = item ? Model.pathText(item.path) : "mission";
    const count = Model.variantCount(cur.value);
    const signature = [pathKey, item ? item.way : "", count, types.length, JSON.stringify(optionsFor("near", item)),
                       JSON.stringify(item ? [] : [optionsFor("start"), optionsFor("landing")]),
                       JSON.stringify(optionsFor("types", item))].join("|");
    if (signature !== propsSignature) {
      propsSignature = signature;
      buildProps(form, fields, item, kind, count);
    }
    // Values into the inputs that are not being typed in.
    const on = editable();
    for (const f of fields) {
      const input = form.querySelector("[data-key='" + f.key + "']");
      if (!input) continue;
      if (f.kind === "variants") {
        const list = Array.isArray(holder.variants) ? holder.variants : null;
        for (const box of input.querySelectorAll("input")) {
          box.checked = !list || list.includes(Number(box.value));
          box.disabled = !on;
        }
        continue;
      }
      input.disabled = !on;
      const row = form.querySelectorAll("[data-row='" + f.key + "']");
      const hiddenRow = f.way === "relative" ? !(item && (item.way === "location" || item.way === "near"))
                                           : !!(f.way && item && (item.way || "xz") !== f.way);
      for (const el of row) el.hidden = hiddenRow;
      input.classList.toggle("problem", problems.some(p => Model.pathText(p.path.slice(0, -1)) === pathKey && p.path[p.path.length - 1] === f.key) ||
                                        (kind === "mission" && problems.some(p => p.path[0] === "mission" && p.path[1] === f.key)));
      if (input === document.activeElement) continue;
      const v = fieldValue(f, item, holder);
      if (f.kind === "check") input.checked = v === undefined ? !!f.fallback : !!v;
      else if (f.kind === "choice") input.value = v === undefined ? (f.options === "tiers" ? "0" : f.options === "start" || f.options === "landing" ? "random" : "") : String(v);
      else input.value = v === undefined || v === null ? "" : String(v);
    }
    // A land objective that names a waypoint moves the landing there; the
    // objective is edited in the text.
    const landing = form.querySelector("[data-key='landing']");
    if (landing) {
      const by = item ? -1 : sideChoice("landing").objective;
      landing.disabled = !on || by >= 0;
      landing.title = by >= 0 ? "objectives[" + by + "], a land objective, lands here; change it in the text" : "";
    }
    // An id or a name edited in the panel or the text retitles the panel.
    $("props-head").textContent = item ? (item.kind === "object" ? "Object " : "Waypoint ") + pathKey + ": " + item.label : "Mission";
    const at = $("props-at");
    if (at) {
      at.textContent = !item ? "No selection: the mission's own fields. Objectives, briefings and debriefings are edited in the text."
        : item.x !== null ? "The game puts it at x " + item.x + ", z " + item.z + "."
        : item.waiting ? "Where the game puts it: " + item.waiting + "\u2026"
        : "Not on the map: " + item.problem + ".";
    }
  }

  function buildProps(form, fields, item, kind, count) {
    form.replaceChildren();
    const head = document.createElement("h3");
    head.id = "props-head";
    form.appendChild(head);
    const at = document.createElement("p");
    at.className = "note";
    at.id = "props-at";
    form.appendChild(at);
    for (const f of fields) {
      const id = "prop-" + f.key;
      const label = document.createElement("label");
      label.className = "field";
      label.htmlFor = id;
      label.textContent = f.label;
      label.dataset.row = f.key;
      let input;
      if (f.kind === "choice" || f.kind === "way") {
        input = document.createElement("select");
        const options = f.kind === "way" ? [["xz", "x and z"], ["location", "a place of the map"], ["near", "near an object or the start"]]
                                         : optionsFor(f.options, item);
        if (f.options === "places" || f.options === "near" || f.options === "types") {
          const blank = document.createElement("option");
          blank.value = "";
          blank.textContent = "";
          input.appendChild(blank);
        }
        for (const [value, text] of options) {
          const o = document.createElement("option");
          o.value = value;
          o.textContent = text;
          input.appendChild(o);
        }
      } else if (f.kind === "check") {
        input = document.createElement("input");
        input.type = "checkbox";
      } else if (f.kind === "variants") {
        input = document.createElement("div");
        input.className = "variants";
        input.setAttribute("role", "group");
        input.setAttribute("aria-label", "variants");
        for (let v = 0; v < count; v++) {
          const l = document.createElement("label");
          const box = document.createElement("input");
          box.type = "checkbox";
          box.value = String(v);
          l.append(box, document.createTextNode(" " + v));
          input.appendChild(l);
        }
        if (count < 2) {
          label.hidden = true;
          input.hidden = true;
        }
      } else {
        input = document.createElement("input");
        input.type = f.kind === "number" ? "number" : "text";
        const s = f.schema || {};
        if (s.maxLength !== undefined) input.maxLength = s.maxLength;
        if (s.minimum !== undefined) input.min = String(s.minimum);
        if (s.maximum !== undefined) input.max = String(s.maximum);
        if (f.kind === "number") input.step = "any";
        input.autocomplete = "off";
      }
      input.id = id;
      input.dataset.key = f.key;
      input.dataset.row = f.key;
      const error = document.createElement("span");
      error.className = "field-error";
      error.dataset.row = f.key;
      error.hidden = true;
      // Acts on the mission as it is when the field changes, not as it was
      // when the panel was built.
      input.addEventListener("change", () => fieldChanged(f, kind, input, error));
      form.append(label, input, error);
    }
  }

  // One field's new value into the text (one undo step), checked against
  // the file format's range first; the field's object is the selection in
  // the text as it is now.
  function fieldChanged(f, kind, input, error) {
    if (!cur) return;
    const item = kind === "mission" ? null : selectedItem();
    if (kind !== "mission" && !item) return;
    const base = item ? item.path : [];
    const node = cur.root ? Model.nodeAt(cur.root, base) : null;
    const holder = node && node.t === "object" ? Model.plain(node) : {};
    const path = base.concat([f.key]);
    const show = message => {
      error.textContent = message;
      error.hidden = !message;
      return !message;
    };
    const who = whoIs(item);
    const set = v => who + ": " + f.key + " " + (Array.isArray(v) ? v.join(", ") : typeof v === "string" ? JSON.stringify(v) : String(v));
    const gone = who + ": " + f.key + " removed";
    if (f.kind === "way") return changeWay(item, input);
    if (f.kind === "variants") {
      const on = [...input.querySelectorAll("input")].filter(b => b.checked).map(b => Number(b.value));
      if (!on.length) {
        show("in at least one variant");
        renderProps();
        return;
      }
      show("");
      const every = on.length === Model.variantCount(cur.value);
      return edit((t, r) => (every ? Model.remove(t, r, path) : Model.setValue(t, r, path, on)),
                  every ? who + ": in every variant" : set(on));
    }
    if (f.kind === "check") {
      // Back to what the file means without the key: the key goes.
      const on = input.checked;
      return edit((t, r) => (on === !!f.fallback ? Model.remove(t, r, path) : Model.setValue(t, r, path, on)), set(on));
    }
    let value = input.value;
    if (kind === "mission" && (f.key === "start" || f.key === "landing")) {
      const waypoint = value.startsWith("waypoint:");
      const v = waypoint ? {waypoint: value.slice(9)} : {airbase: value};
      if (f.key === "landing" && value === "random" && !("landing" in holder)) return;
      if (f.key === "start" && value === "random" && !("start" in holder)) return;
      return edit((t, r) => Model.setValue(t, r, [f.key], v),
                  who + ": " + f.key + " " + (waypoint ? "at waypoint " + v.waypoint : value === "random" ? "a random air base" : value));
    }
    if (f.options === "tiers" || f.options === "slots" || f.options === "years") value = value === "" ? "" : Number(value);
    if (f.kind === "number") value = value.trim() === "" ? "" : Number(value);
    if (value === "" || (f.options === "tiers" && value === 0)) {
      if (f.required) return show(f.label + ": needed");
      show("");
      return edit((t, r) => Model.remove(t, r, path), gone);
    }
    const problem = JsonSchema.field(f.schema, value, f.label);
    if (!show(problem)) return;
    if (Number.isNaN(value)) return show(f.label + ": a number");
    edit((t, r) => Model.setValue(t, r, path, value), set(value));
  }

  // How the status line and the undo steps name an item (or the mission).
  const whoIs = item => (item ? Model.pathText(item.path) + " (" + item.label + ")" : "the mission");

  // Placed another way: the point stays where the game puts it now (the
  // answer for the text as it is; asked for first when it has not come).
  async function changeWay(selected, input) {
    if (!editable()) return;
    const way = input.value;
    const answer = await answerNow();
    const item = selectedItem();
    if (!cur || !item || Model.pathText(item.path) !== Model.pathText(selected.path)) return;
    const who = whoIs(item);
    const keep = why => {
      input.value = item.way || "xz";
      status(who + ": not placed another way: " + why, true);
    };
    if (!answer) {
      return keep(!cur.root ? "the text is not JSON" : unreadable(cur) ? "the game cannot read the mission yet"
                                                                      : "the service has not said where the game puts it");
    }
    if (item.x === null) return keep("the game cannot tell where it is (" + item.problem + ")");
    const w = worldOf();
    const here = {x: item.x, z: item.z};
    const p = item.path;
    const drop = keys => keys.map(k => (t, r) => Model.remove(t, r, p.concat([k])));
    if (way === "xz") {
      return edit(t => applySteps(t, drop(["location", "near", "dx", "dz"]).concat([
        (t, r) => Model.setValue(t, r, p.concat(["x"]), here.x),
        (t, r) => Model.setValue(t, r, p.concat(["z"]), here.z)])), who + ": placed by x and z");
    }
    if (way === "location") {
      let best = null, bestD = Infinity;
      for (const place of w ? w.places : []) {
        const d = Math.abs(place.x - here.x) + Math.abs(place.z - here.z);
        if (d < bestD) {
          best = place;
          bestD = d;
        }
      }
      if (!best) return;
      return edit(t => applySteps(t, drop(["x", "z", "near", "dx", "dz"]).concat([
        (t, r) => Model.setValue(t, r, p.concat(["location"]), best.name),
        (t, r) => (here.x - best.x ? Model.setValue(t, r, p.concat(["dx"]), here.x - best.x) : t),
        (t, r) => (here.z - best.z ? Model.setValue(t, r, p.concat(["dz"]), here.z - best.z) : t)])),
                  who + ": placed by the place " + best.name);
    }
    // Offsets near the start count from where the game puts a point near
    // it without offsets.
    const sp = cur.resolved.origin;
    if (!sp) return keep("the start " + (cur.resolved.start && cur.resolved.start.problem ? "is " + cur.resolved.start.problem
                                                                                           : "is not known"));
    return edit(t => applySteps(t, drop(["x", "z", "location", "dx", "dz"]).concat([
      (t, r) => Model.setValue(t, r, p.concat(["near"]), "start"),
      (t, r) => (here.x - sp.x ? Model.setValue(t, r, p.concat(["dx"]), here.x - sp.x) : t),
      (t, r) => (here.z - sp.z ? Model.setValue(t, r, p.concat(["dz"]), here.z - sp.z) : t)])),
                who + ": placed near the start");
  }

  function renderUnresolved() {
    const box = $("unresolved-box");
    const list = $("unresolved");
    list.replaceChildren();
    const missing = cur && cur.resolved ? cur.resolved.items.filter(i => i.x === null && i.problem) : [];
    const sides = cur && cur.resolved ? [cur.resolved.start, cur.resolved.landing].filter(b => b && b.x === null && b.problem) : [];
    box.hidden = !missing.length && !sides.length;
    for (const s of sides) {
      const li = document.createElement("li");
      li.textContent = s.path[0] + ": " + s.problem;
      li.tabIndex = 0;
      li.addEventListener("click", () => select(["mission"]));
      list.appendChild(li);
    }
    for (const i of missing) {
      const li = document.createElement("li");
      li.textContent = Model.pathText(i.path) + " " + i.label + ": " + i.problem;
      li.tabIndex = 0;
      const go = () => select(i.path);
      li.addEventListener("click", go);
      li.addEventListener("keydown", e => (e.key === "Enter" || e.key === " ") && (e.preventDefault(), go()));
      list.appendChild(li);
    }
  }

  function renderVariants() {
    const select = $("variant");
    const count = cur ? Model.variantCount(cur.value) : 1;
    if (variant >= count) variant = -1;
    const want = count > 1 ? count + 1 : 1;
    if (select.options.length !== want) {
      select.replaceChildren();
      const all = document.createElement("option");
      all.value = "-1";
      all.textContent = count > 1 ? "every variant" : "one variant";
      select.appendChild(all);
      for (let v = 0; count > 1 && v < count; v++) {
        const o = document.createElement("option");
        o.value = String(v);
        o.textContent = "variant " + v;
        select.appendChild(o);
      }
    }
    select.value = String(variant);
    select.disabled = count < 2;
  }

  // --- the palette ------------------------------------------------------------------------

  function renderPalette() {
    const box = $("palette");
    const filter = $("palette-filter").value.trim().toLowerCase();
    box.replaceChildren();
    for (const t of types) {
      if (filter && !t.name.toLowerCase().includes(filter) && !t.kind.includes(filter)) continue;
      const b = document.createElement("button");
      b.type = "button";
      b.dataset.type = t.name;
      // Whom it fights is the AI's rule: an armed type attacks the player's
      // side unless it is marked friendly. Destroying one scores by the
      // type's own side, as the game scores kills.
      if (t.attacks) b.classList.add("attacks");
      b.setAttribute("aria-pressed", tool && tool.kind === "object" && tool.type === t.name ? "true" : "false");
      b.title = t.kind + (t.attacks ? ", armed: attacks you and your friendly objects unless marked friendly"
                                    : ", attacks no one") +
                (t.enemy ? "; the enemy's: destroying it scores" : "; destroying it costs points") +
                ". Click, then click the map";
      b.disabled = !editable();
      const kind = document.createElement("span");
      kind.className = "kind";
      kind.textContent = " " + t.kind + (t.attacks ? ", attacks" : "");
      b.append(document.createTextNode(t.name), kind);
      b.addEventListener("click", () => setTool(tool && tool.type === t.name ? null : {kind: "object", type: t.name}));
      box.appendChild(b);
    }
    $("add-waypoint").disabled = !editable();
    $("add-waypoint").setAttribute("aria-pressed", tool && tool.kind === "waypoint" ? "true" : "false");
    $("map").classList.toggle("placing", !!tool);
  }

  let toolHint = "";

  function setTool(t) {
    tool = editable() ? t : null;
    renderPalette();
    // The hint of a tool that is put away goes with it.
    if (toolHint && $("status").textContent === toolHint) said("");
    toolHint = "";
    if (tool) {
      toolHint = tool.kind === "waypoint" ? "click the map to place a waypoint (Esc: stop)"
                                          : "click the map to place a " + tool.type + " (Shift: keep placing; Esc: stop)";
      said(toolHint);
      // For Esc; the page stays where the author picked the tool.
      $("map").focus({preventScroll: true});
    }
  }

  function place(x, z, keep) {
    if (!cur || !tool) return;
    const v = cur.value || {};
    const item = {};
    let list;
    if (tool.kind === "waypoint") {
      list = "waypoints";
      const names = new Set((Array.isArray(v.waypoints) ? v.waypoints : []).map(w => String(w && w.name).toLowerCase()));
      let n = 1;
      while (names.has("wp" + n)) n++;
      item.name = "WP" + n;
    } else {
      list = "objects";
      item.type = tool.type;
    }
    item.x = Math.round(x);
    item.z = Math.round(z);
    if (variant >= 0) item.variants = [variant];
    const index = Array.isArray(v[list]) ? v[list].length : 0;
    const what = item.type || item.name;
    if (edit((t, r) => Model.addItem(t, r, [list], item), "placed " + what + " (" + list + "[" + index + "])",
             {selection: [list, index], says: "placed " + what + " at x " + item.x + ", z " + item.z})) {
      toolHint = "";  // the placement's line stays when the tool is put away
    }
    if (!keep) setTool(null);
  }

  // --- the map ----------------------------------------------------------------------------

  // The year of the map: the open mission's, else the one chosen.
  const mapYear = () => (cur && cur.value ? Model.year(cur.value) : Number($("year").value));

  // The map of the year shown, asked for once; a failure is kept (and
  // said) until Try again, so that typing does not ask again and again.
  function ensureWorld() {
    const year = mapYear();
    if (worlds[year] || worldFailed[year]) return Promise.resolve();
    if (!worldLoading[year]) {
      worldLoading[year] = Server.world(year).then(r => {
        delete worldLoading[year];
        const w = r.status === 200 && r.data.worlds && typeof r.data.worlds === "object" ? r.data.worlds[String(year)] : null;
        if (!w || !Array.isArray(w.airbases) || !Array.isArray(w.places)) {
          worldFailed[year] = r.status === 200 ? "the answer has no map of " + year : r.data.error || "the service answered " + r.status;
          renderYear();
          draw();
          return;
        }
        worlds[year] = w;
        if (!types.length && Array.isArray(r.data.types)) {
          types = r.data.types;
          renderPalette();
        }
        renderYear();
      });
    }
    return worldLoading[year];
  }

  const worldOf = () => worlds[mapYear()] || null;

  // The year control shows the map's year (fixed while a mission is open),
  // and the box under it what kept that year's map away.
  function renderYear() {
    const year = mapYear();
    $("year").value = String(year);
    $("year").disabled = !!cur;
    const failed = worldFailed[year];
    $("map-error").hidden = !failed;
    $("map-error-text").textContent = failed ? "The map of " + year + " could not be loaded: " + failed + "." : "";
  }

  async function retryWorld() {
    delete worldFailed[mapYear()];
    view.fitted = false;
    renderYear();
    draw();
    await ensureWorld();
    if (cur) afterChange();
    else draw();
  }

  function canvasSize() {
    const c = $("map");
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * ratio)), h = Math.max(1, Math.round(c.clientHeight * ratio));
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    return {w: c.clientWidth, h: c.clientHeight, ratio: ratio};
  }

  const toScreen = (x, z, size) => ({x: (x - view.cx) * view.scale + size.w / 2, y: size.h / 2 - (z - view.cz) * view.scale});
  const toWorld = (sx, sy, size) => ({x: (sx - size.w / 2) / view.scale + view.cx, z: view.cz - (sy - size.h / 2) / view.scale});

  function fit() {
    const size = canvasSize();
    const pts = [];
    if (cur && cur.resolved) {
      for (const i of cur.resolved.items) if (i.x !== null) pts.push(i);
      for (const b of [cur.resolved.start, cur.resolved.landing]) if (b && b.x !== null) pts.push(b);
    }
    const w = worldOf();
    if (pts.length < 2 && w) for (const p of w.places.concat(w.airbases)) pts.push(p);
    if (!pts.length) pts.push({x: 0, z: 0}, {x: 262144, z: 262144});
    let x0 = Infinity, x1 = -Infinity, z0 = Infinity, z1 = -Infinity;
    for (const p of pts) {
      x0 = Math.min(x0, p.x); x1 = Math.max(x1, p.x); z0 = Math.min(z0, p.z); z1 = Math.max(z1, p.z);
    }
    const spanX = Math.max(x1 - x0, 4000), spanZ = Math.max(z1 - z0, 4000);
    view.cx = (x0 + x1) / 2;
    view.cz = (z0 + z1) / 2;
    view.scale = Math.min((size.w - 60) / spanX, (size.h - 60) / spanZ);
    view.fitted = true;
  }

  function zoom(factor, sx, sy) {
    const size = canvasSize();
    if (sx === undefined) {
      sx = size.w / 2;
      sy = size.h / 2;
    }
    const before = toWorld(sx, sy, size);
    view.scale = Math.min(2, Math.max(0.0005, view.scale * factor));
    const after = toWorld(sx, sy, size);
    view.cx += before.x - after.x;
    view.cz += before.z - after.z;
    draw();
  }

  function pan(dxPixels, dyPixels) {
    view.cx -= dxPixels / view.scale;
    view.cz += dyPixels / view.scale;
    draw();
  }

  const typeOf = name => types.find(t => t.name.toLowerCase() === String(name).toLowerCase()) || null;

  function draw() {
    const c = $("map");
    const size = canvasSize();
    const g = c.getContext("2d");
    g.setTransform(size.ratio, 0, 0, size.ratio, 0, 0);
    g.clearRect(0, 0, size.w, size.h);
    g.fillStyle = "#dfe8d2";
    g.fillRect(0, 0, size.w, size.h);
    const w = worldOf();
    if (cur && cur.resolved && !view.fitted) fit();
    else if (!cur && !view.fitted && w) fit();
    drawn = [];
    const labels = [];
    const S = (x, z) => toScreen(x, z, size);
    if (w) {
      const styles = {roads: ["#8a8a8a", 2, false], rivers: ["#3a70c9", 2, false], lakes: ["#7fa8d8", 1, true],
                      forests: ["#6aa861", 1, true], towns: ["#c9a27e", 1, true], hills: ["#b3946a", 1, true],
                      runways: ["#444", 3, false]};
      for (const key of Object.keys(styles)) {
        const [colour, width, area] = styles[key];
        for (const outline of w[key] || []) {
          if (outline.length < 4) continue;
          g.beginPath();
          for (let i = 0; i + 1 < outline.length; i += 2) {
            const p = S(outline[i], outline[i + 1]);
            if (i) g.lineTo(p.x, p.y);
            else g.moveTo(p.x, p.y);
          }
          if (area) {
            g.closePath();
            g.fillStyle = colour + "88";
            g.fill();
          }
          g.strokeStyle = colour;
          g.lineWidth = width;
          g.stroke();
        }
      }
      g.lineWidth = 1;
      for (const p of w.places) {
        if (p.type === 6) continue;
        const s = S(p.x, p.z);
        g.fillStyle = "#6b5a45";
        g.fillRect(s.x - 2, s.y - 2, 4, 4);
        labels.push({x: s.x, y: s.y, text: p.name, colour: "#5b4a35", priority: 1, font: "11px sans-serif"});
      }
      for (const b of w.airbases) {
        const s = S(b.x, b.z);
        g.strokeStyle = "#1f3b73";
        g.lineWidth = 2;
        g.strokeRect(s.x - 5, s.y - 5, 10, 10);
        g.lineWidth = 1;
        if (b.name) labels.push({x: s.x, y: s.y, text: b.name, colour: "#1f3b73", priority: 2, font: "11px sans-serif"});
      }
      if ($("show-markers").checked) {
        const year = mapYear();
        for (const m of markers) {
          if (m.year !== year || typeof m.x !== "number") continue;
          const s = S(m.x, m.z);
          g.strokeStyle = "#b0279f";
          g.beginPath();
          g.moveTo(s.x - 4, s.y - 4); g.lineTo(s.x + 4, s.y + 4);
          g.moveTo(s.x + 4, s.y - 4); g.lineTo(s.x - 4, s.y + 4);
          g.stroke();
          labels.push({x: s.x, y: s.y, text: String(m.name), colour: "#b0279f", priority: 1, font: "10px sans-serif"});
        }
      }
    }
    if (cur && cur.resolved) drawMission(g, S, labels);
    placeLabels(g, labels, size);
    if (!w) {
      g.fillStyle = "#555";
      g.font = "13px sans-serif";
      g.textBaseline = "alphabetic";
      g.fillText(service !== "ok" ? "no map: " + serviceTrouble()
                 : worldFailed[mapYear()] ? "no map: it could not be loaded (Try again is above the map)" : "loading the map\u2026", 12, 20);
    }
  }

  function drawMission(g, S, labels) {
    const res = cur.resolved;
    const sel = cur.selection ? Model.pathText(cur.selection) : "";
    // The route of each variant shown: take-off, its waypoints, the landing.
    const count = Model.variantCount(cur.value);
    const shown = variant >= 0 ? [variant] : [...Array(count).keys()];
    g.setLineDash([6, 5]);
    g.lineWidth = 1.5;
    for (const v of shown) {
      const route = [];
      if (res.start && res.start.x !== null) route.push(res.start);
      for (const i of res.items) if (i.kind === "waypoint" && i.x !== null && !i.landing && Model.inVariant(i, v)) route.push(i);
      if (res.landing && res.landing.x !== null) route.push(res.landing);
      if (route.length < 2) continue;
      g.strokeStyle = ["#1d5fbf", "#b35c00", "#6a1b9a", "#00796b", "#ad1457", "#37474f", "#558b2f", "#4e342e"][v % 8];
      g.beginPath();
      route.forEach((p, k) => {
        const s = S(p.x, p.z);
        if (k) g.lineTo(s.x, s.y);
        else g.moveTo(s.x, s.y);
      });
      g.stroke();
    }
    g.setLineDash([]);
    g.lineWidth = 1;
    for (const b of [res.start, res.landing]) {
      if (!b || b.x === null) continue;
      const s = S(b.x, b.z);
      const item = {kind: "base", path: b.path, sx: s.x, sy: s.y, label: b.label, dimmed: false, gx: b.x, gz: b.z};
      g.fillStyle = b.label === "START" ? "#1b7f3b" : "#7a3ea8";
      g.beginPath();
      g.moveTo(s.x, s.y - 11); g.lineTo(s.x + 9, s.y + 6); g.lineTo(s.x - 9, s.y + 6);
      g.closePath();
      g.globalAlpha = 0.85;
      g.fill();
      g.globalAlpha = 1;
      labels.push({x: s.x, y: s.y, text: b.label + (b.name ? " " + b.name : ""), colour: g.fillStyle, priority: 8,
                   font: "bold 11px sans-serif"});
      drawn.push(item);
    }
    const order = res.items.filter(i => i.x !== null);
    for (const i of order) {
      const s = S(i.x, i.z);
      const dimmed = !Model.inVariant(i, variant);
      const key = Model.pathText(i.path);
      g.globalAlpha = dimmed ? 0.3 : 1;
      const o = i.value && typeof i.value === "object" ? i.value : {};
      if (i.kind === "waypoint") {
        g.fillStyle = "#1d5fbf";
        g.beginPath();
        g.arc(s.x, s.y, 6, 0, Math.PI * 2);
        g.fill();
        g.fillStyle = "#fff";
        g.beginPath();
        g.arc(s.x, s.y, 2.5, 0, Math.PI * 2);
        g.fill();
      } else {
        // By its side as the game plays it (the answer): friendly, attacks
        // the player's side, or neither; grey while not known.
        const t = typeOf(o.type);
        const colour = {friendly: "#1d5fbf", attacks: "#c0392b", neither: "#556b2f"}[i.side] || "#8a8a8a";
        g.fillStyle = colour;
        g.strokeStyle = "#222";
        const k = t ? t.kind : "";
        g.beginPath();
        if (k === "aircraft") {
          g.moveTo(s.x, s.y - 7); g.lineTo(s.x + 6, s.y + 5); g.lineTo(s.x - 6, s.y + 5); g.closePath();
        } else if (k === "helicopter") {
          g.arc(s.x, s.y, 6, 0, Math.PI * 2);
        } else if (k === "building" || k === "scenery") {
          g.rect(s.x - 5, s.y - 5, 10, 10);
        } else {
          g.moveTo(s.x, s.y - 6); g.lineTo(s.x + 6, s.y); g.lineTo(s.x, s.y + 6); g.lineTo(s.x - 6, s.y); g.closePath();
        }
        g.fill();
        g.stroke();
        if (typeof o.heading === "number" && o.heading) {
          const h = o.heading * Math.PI / 180;
          g.beginPath();
          g.moveTo(s.x, s.y);
          g.lineTo(s.x - Math.sin(h) * 12, s.y - Math.cos(h) * 12);
          g.stroke();
        }
        if (o.target) {
          g.strokeStyle = "#c0392b";
          g.beginPath();
          g.arc(s.x, s.y, 10, 0, Math.PI * 2);
          g.stroke();
        }
      }
      if (problemPaths.has(key)) {
        g.strokeStyle = "#b3261e";
        g.lineWidth = 3;
        g.setLineDash([3, 3]);
        g.beginPath();
        g.arc(s.x, s.y, 14, 0, Math.PI * 2);
        g.stroke();
        g.setLineDash([]);
        g.lineWidth = 1;
      }
      if (key === sel) {
        g.strokeStyle = "#f5b300";
        g.lineWidth = 3;
        g.beginPath();
        g.arc(s.x, s.y, 11, 0, Math.PI * 2);
        g.stroke();
        g.lineWidth = 1;
      }
      g.globalAlpha = 1;
      labels.push({x: s.x, y: s.y, text: i.label + (i.variants && Model.variantCount(cur.value) > 1 ? " [" + i.variants.join(",") + "]" : ""),
                   colour: dimmed ? "#8a8a8a" : i.kind === "waypoint" ? "#123f80" : "#222",
                   priority: key === sel ? 10 : dimmed ? 3 : 6, font: (key === sel ? "bold " : "") + "11px sans-serif"});
      drawn.push({kind: i.kind, path: i.path, sx: s.x, sy: s.y, label: i.label, dimmed: dimmed, gx: i.x, gz: i.z,
                  side: i.side});
    }
  }

  // Labels by priority, each where it overlaps no label placed before it
  // (right, left, above, below its point); those with no room are left out.
  function placeLabels(g, labels, size) {
    const placed = [];
    labels.sort((a, b) => b.priority - a.priority);
    for (const l of labels) {
      g.font = l.font;
      const w = g.measureText(l.text).width, h = 12;
      const spots = [[l.x + 8, l.y - h / 2], [l.x - 8 - w, l.y - h / 2], [l.x - w / 2, l.y - 10 - h], [l.x - w / 2, l.y + 10]];
      for (const [x, y] of spots) {
        const box = {x0: x - 1, y0: y - 1, x1: x + w + 1, y1: y + h + 1};
        if (box.x1 < 0 || box.y1 < 0 || box.x0 > size.w || box.y0 > size.h) continue;
        if (placed.some(p => p.x0 < box.x1 && box.x0 < p.x1 && p.y0 < box.y1 && box.y0 < p.y1)) continue;
        placed.push(box);
        g.fillStyle = "rgba(255,255,255,0.7)";
        g.fillRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        g.fillStyle = l.colour;
        g.textBaseline = "top";
        g.fillText(l.text, x, y);
        break;
      }
    }
  }

  function hit(sx, sy) {
    let best = null, bestD = 10;
    for (let k = drawn.length - 1; k >= 0; k--) {
      const d = Math.hypot(drawn[k].sx - sx, drawn[k].sy - sy);
      if (d < bestD) {
        best = drawn[k];
        bestD = d;
      }
    }
    return best;
  }

  // Moves an item by whole feet: x and z, or dx and dz for one placed at a
  // place or near something (it keeps that tie).
  function moveSteps(item, dx, dz) {
    const o = item.value || {};
    const p = item.path;
    if (item.way === "xz") {
      return [(t, r) => Model.setValue(t, r, p.concat(["x"]), Math.trunc(o.x) + dx),
              (t, r) => Model.setValue(t, r, p.concat(["z"]), Math.trunc(o.z) + dz)];
    }
    const ox = typeof o.dx === "number" ? Math.trunc(o.dx) : 0, oz = typeof o.dz === "number" ? Math.trunc(o.dz) : 0;
    const steps = [];
    if (dx) steps.push((t, r) => (ox + dx ? Model.setValue(t, r, p.concat(["dx"]), ox + dx) : Model.remove(t, r, p.concat(["dx"]))));
    if (dz) steps.push((t, r) => (oz + dz ? Model.setValue(t, r, p.concat(["dz"]), oz + dz) : Model.remove(t, r, p.concat(["dz"]))));
    return steps;
  }

  // A press on the map: drag = {kind: "item" or "pan", x, y: the pointer's
  // client point when pressed (a pan: at its last move), ...}. Whether the
  // pointer moved is its own travel, in client coordinates: selecting
  // rebuilds the panel, and a page taller than its window then scrolls
  // under a pointer that has not moved, which is still a click. A pan
  // moves the map by that travel; a dragged item goes by the ground under
  // the pointer instead, so that it stays under it whatever scrolls.
  let drag = null;

  function pointerDown(e) {
    if (e.button !== 0) return;
    const c = $("map");
    const r = c.getBoundingClientRect();
    const sx = e.clientX - r.left, sy = e.clientY - r.top;
    // The page stays where it stands: scrolled to show the whole map, it
    // would take what is pressed from under the pointer.
    c.focus({preventScroll: true});
    if (tool && cur) {
      const at = toWorld(sx, sy, canvasSize());
      place(at.x, at.z, e.shiftKey);
      return;
    }
    const h = cur ? hit(sx, sy) : null;
    c.setPointerCapture(e.pointerId);
    const at = toWorld(sx, sy, canvasSize());
    if (h) select(h.kind === "base" ? ["mission"] : h.path);
    else if (cur && cur.selection) select(null);
    // An item moves with the pointer while the mission can be edited; else the map pans.
    if (h && h.kind !== "base" && editable()) {
      drag = {kind: "item", item: selectedItem(), x: e.clientX, y: e.clientY, at: at, moved: false, text: cur.text};
    } else {
      drag = {kind: "pan", x: e.clientX, y: e.clientY};
      c.classList.add("panning");
    }
  }

  // The pointer now at the client point (cx, cy): a pan moves the map by
  // the pointer's travel since its last move; a dragged item (once the
  // pointer has gone 3 px from where it was pressed) is put as far from
  // where it was as the ground now under the pointer is from the ground
  // pressed, the text follows it and the status line says where the game
  // now puts it.
  function dragTo(d, cx, cy) {
    if (d.kind === "pan") {
      pan(cx - d.x, cy - d.y);
      d.x = cx;
      d.y = cy;
      return;
    }
    d.cx = cx;
    d.cy = cy;
    if (!cur || (!d.moved && Math.hypot(cx - d.x, cy - d.y) < 3)) return;
    d.moved = true;
    const r = $("map").getBoundingClientRect();
    const at = toWorld(cx - r.left, cy - r.top, canvasSize());
    const dx = Math.round(at.x - d.at.x), dz = Math.round(at.z - d.at.z);
    // Drawn by the drag's own offset until the game's point comes.
    const text = applySteps(d.text, moveSteps(d.item, dx, dz));
    cur.moved = {path: d.item.path, x: d.item.x + dx, z: d.item.z + dz, text: text};
    setText(text, {push: false, validate: false, selection: d.item.path});
    said("moving " + whoIs(d.item) + ": x " + (d.item.x + dx) + ", z " + (d.item.z + dz));
    d.said = "moved " + whoIs(d.item) + " to x " + (d.item.x + dx) + ", z " + (d.item.z + dz);
  }

  function pointerMove(e) {
    if (drag) dragTo(drag, e.clientX, e.clientY);
  }

  // The page scrolled under a pointer held still: the item dragged stays
  // under it.
  function scrolled() {
    if (drag && drag.kind === "item" && drag.moved) dragTo(drag, drag.cx, drag.cy);
  }

  // Let go: the item ends where the pointer was released, and the move is
  // one undo step. A cancelled pointer has no point of its own: the item
  // stays where the last move put it.
  function pointerUp(e) {
    if (!drag) return;
    const d = drag;
    if (e.type === "pointerup") dragTo(d, e.clientX, e.clientY);
    drag = null;
    $("map").classList.remove("panning");
    if (d.kind === "item" && d.moved && cur) {
      cur.history.push(cur.text, {before: d.item.path, after: d.item.path, what: "moved " + whoIs(d.item)});
      setText(cur.text, {push: false});
      said(d.said);
    }
  }

  function removeSelection() {
    const item = selectedItem();
    if (!item) return;
    edit((t, r) => Model.remove(t, r, item.path), "removed " + whoIs(item), {selection: null});
  }

  function nudge(dx, dz) {
    const item = selectedItem();
    if (!item || item.x === null || !editable() || !cur.root) return;
    const text = applySteps(cur.text, moveSteps(item, dx, dz));
    const moved = cur.moved;
    cur.moved = {path: item.path, x: item.x + dx, z: item.z + dz, text: text};
    if (!edit(() => text, "moved " + whoIs(item),
              {says: "moved " + whoIs(item) + " to x " + (item.x + dx) + ", z " + (item.z + dz)})) cur.moved = moved;
  }

  function cycle(step) {
    if (!cur || !cur.resolved) return;
    const items = cur.resolved.items.filter(i => i.x !== null);
    if (!items.length) return;
    const at = items.findIndex(i => cur.selection && Model.pathText(i.path) === Model.pathText(cur.selection));
    select(items[(at + step + items.length) % items.length].path);
  }

  function mapKey(e) {
    const fast = e.shiftKey ? 5 : 1;
    const feet = Math.max(50, Math.round(20 / view.scale / 50) * 50);
    const keys = {
      ArrowLeft: () => (e.altKey ? nudge(-feet * fast, 0) : pan(60 * fast, 0)),
      ArrowRight: () => (e.altKey ? nudge(feet * fast, 0) : pan(-60 * fast, 0)),
      ArrowUp: () => (e.altKey ? nudge(0, feet * fast) : pan(0, 60 * fast)),
      ArrowDown: () => (e.altKey ? nudge(0, -feet * fast) : pan(0, -60 * fast)),
      "+": () => zoom(1.25), "=": () => zoom(1.25), "-": () => zoom(0.8), "0": () => (fit(), draw()),
      Delete: removeSelection, Backspace: removeSelection,
      Escape: () => (tool ? setTool(null) : select(null)),
      n: () => cycle(1), p: () => cycle(-1),
    };
    if (e.ctrlKey || e.metaKey || !keys[e.key]) return;
    e.preventDefault();
    keys[e.key]();
  }

  // --- shortcuts, polling, start ---------------------------------------------------------

  function globalKey(e) {
    const k = e.key.toLowerCase();
    if (!(e.ctrlKey || e.metaKey)) return;
    if (k === "s") {
      e.preventDefault();
      if (cur) save(cur.isNew ? "" : cur.etag);
    } else if ((k === "z" && e.shiftKey) || k === "y") {
      if (!cur) return;
      e.preventDefault();
      redo();
    } else if (k === "z") {
      if (!cur) return;
      e.preventDefault();
      undo();
    }
  }

  async function loadMarkers() {
    const m = await Server.markers();
    if (m.status === 200 && Array.isArray(m.data.markers)) markers = m.data.markers;
  }

  async function newMission(e) {
    e.preventDefault();
    if (service === "stopped") return;
    let name = $("new-name").value.trim();
    if (name.endsWith(".json")) name = name.slice(0, -5);
    if (!/^[A-Za-z0-9_-]([A-Za-z0-9 _-]{0,62}[A-Za-z0-9_-])?$/.test(name) || /^(con|prn|aux|nul|conin|conout|com\d|lpt\d)$/i.test(name))
      return status("a mission's name is 1 to 64 letters, digits, spaces, _ and -", true);
    const file = name + ".json";
    if (listed.some(m => m.name.toLowerCase() === file.toLowerCase()))
      return status("a mission called " + file + " exists: open it from the list, or choose another name", true);
    if (!(await mayDrop("Start a new mission all the same?"))) return;
    await ensureWorld();
    const year = mapYear();
    show({name: file, text: Model.template(name, year, worlds[year], types), etag: "", isNew: true});
    // Taken: the next name is typed afresh, not after this one.
    $("new-name").value = "";
    status("new mission " + file + ": not saved yet");
  }

  async function start() {
    document.addEventListener("securitypolicyviolation", e => {
      violations.push(e.violatedDirective);
      status("blocked by the page's policy: " + e.violatedDirective, true);
    });
    for (const y of Model.YEARS) {
      const o = document.createElement("option");
      o.textContent = String(y);
      $("year").appendChild(o);
    }
    if (!Server.hasKey()) return status("no session key: open the address the program printed", true);
    Server.watch(serviceAnswer);
    // A read-only text takes no typing; what got in all the same goes.
    $("text").addEventListener("input", e => {
      if (!editable()) return cur && showText();
      // A person's edit (an InputEvent, with its inputType) leaves the cursor where the change ends.
      setText(textareaText(), {fromTextarea: true, typing: true, caret: e.inputType ? textareaCaret() : undefined});
    });
    $("text").addEventListener("keydown", e => {
      if (e.key === "Escape") $("map").focus();
    });
    $("save").addEventListener("click", () => cur && save(cur.isNew ? "" : cur.etag));
    $("undo").addEventListener("click", undo);
    $("redo").addEventListener("click", redo);
    $("reload").addEventListener("click", async () => {
      if (cur && (await mayDrop("Reload it from disk all the same?"))) openMission(cur.name, true);
    });
    $("overwrite").addEventListener("click", () => save(conflictData && conflictData.exists ? conflictData.etag : ""));
    $("run-fly").addEventListener("click", () => run("fly"));
    $("run-explore").addEventListener("click", () => run("explore"));
    $("close-mission").addEventListener("click", async () => {
      if (!editable() || !(await mayDrop("Close it all the same?"))) return;
      show(null);
      status("ready");
    });
    $("new-form").addEventListener("submit", newMission);
    $("year").addEventListener("change", async () => {
      view.fitted = false;
      renderYear();
      draw();
      await ensureWorld();
      draw();
    });
    $("variant").addEventListener("change", () => {
      variant = Number($("variant").value);
      draw();
    });
    $("zoom-in").addEventListener("click", () => zoom(1.25));
    $("zoom-out").addEventListener("click", () => zoom(0.8));
    $("zoom-fit").addEventListener("click", () => (fit(), draw()));
    $("show-markers").addEventListener("change", draw);
    $("palette-filter").addEventListener("input", renderPalette);
    $("add-waypoint").addEventListener("click", () => setTool(tool && tool.kind === "waypoint" ? null : {kind: "waypoint"}));
    $("close").addEventListener("click", async () => {
      if (service === "stopped" || !(await mayClose())) return;
      const r = await Server.shutdown();
      if (r.status !== 200) return status("cannot stop the editor: " + (r.data.error || "the service answered " + r.status), true);
      closed();
    });
    $("map-retry").addEventListener("click", retryWorld);
    const map = $("map");
    map.addEventListener("pointerdown", pointerDown);
    map.addEventListener("pointermove", pointerMove);
    map.addEventListener("pointerup", pointerUp);
    map.addEventListener("pointercancel", pointerUp);
    window.addEventListener("scroll", scrolled);
    map.addEventListener("keydown", mapKey);
    map.addEventListener("wheel", e => {
      e.preventDefault();
      const r = map.getBoundingClientRect();
      zoom(e.deltaY < 0 ? 1.2 : 1 / 1.2, e.clientX - r.left, e.clientY - r.top);
    }, {passive: false});
    document.addEventListener("keydown", globalKey);
    window.addEventListener("beforeunload", e => {
      if (!dirty()) return;
      e.preventDefault();
      e.returnValue = "";
    });
    window.addEventListener("focus", () => {
      if (service === "stopped") return;
      refreshList();
      loadMarkers().then(draw);
    });
    let lastWidth = 0;
    new ResizeObserver(() => {
      // A new width (the layout settling, a narrower window) fits anew.
      if (map.clientWidth !== lastWidth) view.fitted = false;
      lastWidth = map.clientWidth;
      draw();
    }).observe(map);
    // A stopped service is noticed within a few seconds.
    pollTimer = setInterval(() => {
      Server.info();
      followGames();
    }, 3000);
    await Server.info();
    await loadMarkers();
    await refreshList();
    await ensureWorld();
    renderYear();
    renderPalette();
    renderVariants();
    draw();
    if (service === "ok") status("ready");
  }

  // The tests' view of the map: every drawn item with its centre in the
  // viewport's coordinates (clientX / clientY).
  const editorTest = {
    items: () => {
      const r = $("map").getBoundingClientRect();
      return drawn.map(d => ({kind: d.kind, path: Model.pathText(d.path), label: d.label, dimmed: d.dimmed,
                              x: r.left + d.sx, y: r.top + d.sy, gameX: d.gx, gameZ: d.gz, side: d.side}));
    },
    selection: () => (cur && cur.selection ? Model.pathText(cur.selection) : ""),
    dirty: dirty,
  };

  return {start: start, violations: violations, editorTest: editorTest};
})();

window.editorTest = Editor.editorTest;
document.addEventListener("DOMContentLoaded", () => Editor.start());

#!/usr/bin/env python3
"""The mission editor's page in headless Chromium against the real program.

Opens the synthetic convoy.json and checks the page's hooks (documented in
tools/mission-editor/README): a map that cannot be loaded says why and
loads on Try again; the landing field and the map land where the game
does; on a page taller than its window, scrolled down, a click on an
object or on empty ground selects and moves nothing though the page
scrolls under the pointer, while a drag there lands its object under the
pointer and a pan follows the pointer; in a small window, the focus in the
text or on a button and the map partly scrolled away, a press on an
object leaves the page where it stands and the object dragged stays
under the pointer, also as the page scrolls; every object is on the map;
a palette placement adds one object of that type to the text; a drag moves an object in the text to where the
pointer was let go; undo and redo restore the text byte for byte and
select what the step was made on (undo) or left selected (redo); the
status line says what each edit did; a reload with unsaved edits raises
the confirm; an edit of the text keeps the selection on its object or
waypoint wherever it moves in its list, or clears it with it; a bad
heading gives one problem whose click selects the object; the panel's
controls act on the mission as it is now (a box ticked and unticked leaves
its key out, "placed by" after a drag or a typed x keeps the point); the
map and the panel show the service's points, the game's own, for every way
of placing (a near-start object 1500 ft beyond the aircraft's z, a chain
longer than the game follows where the game puts it), say why what a
random start places is not on the map, and wait while the text is not
JSON; at 800 px the page fits its width. Then the older round: validation as one types,
save, a conflict with the file on disk (overwrite and reload), a new
mission (and one whose name exists; the name field is then empty), a
run, a run of a saved file the game would refuse (refused, with its line
and column once), a
game that ends with a failure at its start (said with its own message and
passed on to the editor's standard error), every game's end shown (two
that end within one poll, a failure kept until it is dismissed, one the
service no longer keeps said as not known) without
replacing the author's own line (saved, a refused save, cannot fly), a key
gone stale, an empty list that says where missions live, the close question
(unsaved edits, a game started from the page), close with the edits
discarded (after which nothing is marked unsaved, the buttons that need the
service are disabled, no click, key, late answer or timer asks the service
or changes the status line, and nothing edits the mission: the text is
read-only, the edit controls are disabled, and no forced click, typing,
palette pick, map click, drag or key changes it). Fails on any error in the browser's log, a blocked
resource of the page's policy, or the session key left in the address.
Writes a screenshot of each state into ZR_EDITOR_SHOTS when that is set.

usage: editor_page.py ZEMBREL ZR44_SYNTH
"""

import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import Select, WebDriverWait

WAIT = 45  # seconds any one step may take


def start_editor(zembrel, game, home):
    env = dict(os.environ, LANTHORP_DATA=home)
    proc = subprocess.Popen(
        [zembrel, "--data", game, "--mission-editor", "--no-open", "--editor-port", "0", "--headless"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    # readline blocks until the banner's lines or the end of the output.
    address = None
    while True:
        line = proc.stdout.readline()
        if not line:
            break
        if "Mission editor: " in line:
            address = line.split("Mission editor: ", 1)[1].strip()
        elif address and line.strip().startswith("missions: "):
            return proc, address, line.strip()[len("missions: "):]
    proc.kill()
    raise SystemExit("the editor printed no address and missions folder: " + proc.stderr.read())


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1366,900", "--user-data-dir=" + profile):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.set_capability("unhandledPromptBehavior", "ignore")
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(executable_path=driver), options=options)


class Page:
    def __init__(self, driver, shots):
        self.d = driver
        self.wait = WebDriverWait(driver, WAIT)
        self.shots = shots

    def el(self, css):
        return self.d.find_element(By.CSS_SELECTOR, css)

    def status(self):
        return self.el("#status").text

    def status_class(self):
        return self.el("#status").get_attribute("class")

    def text(self):
        return self.el("#text").get_property("value")

    def items(self):
        return self.d.execute_script("return window.editorTest.items()")

    def until(self, condition, what):
        try:
            return self.wait.until(lambda d: condition())
        except TimeoutException:
            raise AssertionError("timed out waiting for: " + what + " (status: %r)" % self.status())

    def type_text(self, value):
        self.d.execute_script(
            "const t = arguments[0]; t.value = arguments[1]; t.dispatchEvent(new Event('input'));", self.el("#text"), value)

    def shot(self, name):
        if self.shots:
            self.d.save_screenshot(os.path.join(self.shots, name + ".png"))

    def problems(self):
        # Read in one go: the page redraws the list as checks come back, and
        # an item found before a redraw is gone by the time its text is read.
        return self.d.execute_script(
            "return [...document.querySelectorAll('#problems li')].map(li => li.innerText.trim())")

    def checked(self):
        return self.el("#check-note").text not in ("", "(checking\u2026)")

    def item(self, path):
        return next((i for i in self.items() if i["path"] == path), None)

    def map_ink(self):
        # Pixels of the world's own colours (air bases, rivers, lakes are
        # blue); the empty map and its "no map" line have none.
        return self.d.execute_script(
            "const c = document.getElementById('map'); const g = c.getContext('2d');"
            "const d = g.getImageData(0, 0, c.width, c.height).data; let n = 0;"
            "for (let i = 0; i < d.length; i += 4) if (d[i + 2] > d[i] + 40) n++; return n;")

    def click_item(self, path):
        # The map draws what the game's points for the text as it is now say.
        it = self.until(lambda: self.checked() and self.item(path), path + " drawn")
        ActionChains(self.d).move_by_offset(0, 0).perform()
        actions = ActionChains(self.d)
        actions.w3c_actions.pointer_action.move_to_location(round(it["x"]), round(it["y"]))
        actions.w3c_actions.pointer_action.click()
        actions.perform()

    def edit_text(self, start, end, insert="", typed=False):
        # As a person edits the text: [start, end) selected, then deleted by
        # the Delete key, or written over as a paste does, or typed.
        self.d.execute_script(
            "const t = document.getElementById('text'); t.focus(); t.setSelectionRange(arguments[0], arguments[1]);",
            start, end)
        if not insert:
            ActionChains(self.d).send_keys(Keys.DELETE).perform()
        elif typed:
            ActionChains(self.d).send_keys(insert).perform()
        else:
            assert self.d.execute_script("return document.execCommand('insertText', false, arguments[0])", insert)

    def props_at(self):
        # Where the panel says the game puts the selection.
        m = re.search(r"at x (-?\d+), z (-?\d+)\.", self.el("#props-at").text)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def game_point(self, path):
        # The point in feet the map draws an item at, None when not drawn.
        it = self.item(path)
        return (it["gameX"], it["gameZ"]) if it else None

    def select(self, path):
        # The item selected by a click on the map; the panel shows it.
        self.click_item(path)
        self.until(lambda: self.d.execute_script("return window.editorTest.selection()") == path, path + " selected")

    def ends(self):
        # The games' ends the page shows: (text, class) of each, read at once.
        return [tuple(e) for e in self.d.execute_script(
            "return [...document.querySelectorAll('#games li')]"
            "  .map(li => [li.querySelector('span').textContent, li.className]);")]


class Api:
    """The editor service asked directly, as the page asks it."""

    def __init__(self, address):
        self.base = address.split("/?", 1)[0]
        self.key = address.split("key=", 1)[1]

    def validate(self, text):
        request = urllib.request.Request(self.base + "/api/validate", data=text.encode(), method="POST",
                                         headers={"X-Editor-Key": self.key, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=WAIT) as answer:
            return json.loads(answer.read())

    def world(self, year):
        request = urllib.request.Request(self.base + "/api/world/%d" % year, headers={"X-Editor-Key": self.key})
        with urllib.request.urlopen(request, timeout=WAIT) as answer:
            return json.loads(answer.read())["worlds"][str(year)]


def drag_on_map(driver, x, y):
    # Pressed at (x, y), moved in two steps and let go 80 px right, 50 down.
    ActionChains(driver).move_by_offset(0, 0).perform()
    actions = ActionChains(driver)
    actions.w3c_actions.pointer_action.move_to_location(x, y)
    actions.w3c_actions.pointer_action.pointer_down()
    actions.w3c_actions.pointer_action.move_to_location(x + 40, y + 25)
    actions.w3c_actions.pointer_action.move_to_location(x + 80, y + 50)
    actions.w3c_actions.pointer_action.pointer_up()
    actions.perform()


def a_click_selects_and_never_moves(p, original):
    """On a page taller than its window, scrolled to its bottom, a press
    and release on an object selects it and moves nothing, though the
    selection's panel has another height and the page scrolls between the
    press and the release: the text stays as it was, without an undo step
    or an unsaved mark; a click on empty ground pans nothing. A drag there
    lands its object under the pointer, and a pan moves the map by the
    pointer's own travel."""
    d = p.d

    def scrolled_down():
        return d.execute_script("window.scrollTo(0, document.documentElement.scrollHeight); return scrollY")

    def on_map():
        # Where each item stands on the map, whatever the page's scroll.
        r = d.execute_script("return document.getElementById('map').getBoundingClientRect().toJSON()")
        return {i["path"]: (round(i["x"] - r["left"], 2), round(i["y"] - r["top"], 2)) for i in p.items()}

    def steady():
        first = on_map()
        return first and on_map() == first and first

    def ground():
        # A point of the visible map 30 px from every item, in the viewport.
        r = d.execute_script("const r = document.getElementById('map').getBoundingClientRect().toJSON();"
                             "r.view = innerHeight; return r;")
        items = p.items()
        for y in range(int(max(r["top"], 0)) + 20, int(min(r["bottom"], r["view"])) - 20, 10):
            for x in range(int(r["left"]) + 20, int(r["right"]) - 20, 10):
                if all(abs(i["x"] - x) > 30 or abs(i["y"] - y) > 30 for i in items):
                    return x, y
        raise AssertionError("no empty ground in view")

    def click_ground():
        scrolled_down()
        x, y = ground()
        ActionChains(d).move_by_offset(0, 0).perform()
        actions = ActionChains(d)
        actions.w3c_actions.pointer_action.move_to_location(x, y)
        actions.w3c_actions.pointer_action.click()
        actions.perform()
        p.until(lambda: d.execute_script("return window.editorTest.selection()") == "", "nothing selected")

    def unmoved(what):
        assert p.text() == original, what + " changed the text"
        assert not d.execute_script("return window.editorTest.dirty()"), what + " marked the mission unsaved"
        assert not p.el("#undo").is_enabled(), what + " made an undo step"
        assert p.status() == said, what + ": " + p.status()

    for width, height in ((1400, 950), (1280, 720)):
        d.set_window_size(width, height)
        p.until(lambda: d.execute_script("return innerWidth") == width and steady(), "the map at %d px" % width)
        # The depot's panel is taller than the Transport's: the page, taller
        # than its window with either, scrolls when the shorter replaces it.
        said = p.status()
        there = steady()
        scrolls = []
        for path in ("objects[9]", "objects[0]", "objects[9]", "objects[0]"):
            before = scrolled_down()
            assert 0 < p.item(path)["y"] < d.execute_script("return innerHeight"), path + " out of view"
            p.click_item(path)
            p.until(lambda: d.execute_script("return window.editorTest.selection()") == path, path + " selected")
            scrolls.append(d.execute_script("return scrollY") - before)
            unmoved("a click on " + path)
            assert steady() == there, "a click on " + path + " moved the map"
        assert any(scrolls), "selecting scrolled nothing: %r" % scrolls
        click_ground()
        unmoved("a click on empty ground")
        assert steady() == there, "a click on empty ground panned the map"

        # A drag and a pan, pressed where the page is scrolled down: the
        # drag of an object in view that stands apart from the others.
        scrolled_down()
        items = p.items()
        view = d.execute_script("return innerHeight")
        it = next(i for i in items if i["kind"] == "object" and 20 < i["y"] < view - 80 and
                  all(o is i or abs(o["x"] - i["x"]) > 12 or abs(o["y"] - i["y"]) > 12 for o in items))
        # It lands under the pointer, though the selection's panel scrolls
        # the page as it is pressed.
        x, y = round(it["x"]), round(it["y"])
        drag_on_map(d, x, y)
        p.until(lambda: p.status().startswith("moved " + it["path"] + " ") and p.checked(), it["path"] + " dragged")
        now = p.item(it["path"])
        assert abs(now["x"] - x - 80) <= 1.5 and abs(now["y"] - y - 50) <= 1.5, (it, now)
        dragged = p.text()
        before = steady()
        scrolled_down()
        x, y = ground()
        drag_on_map(d, x, y)
        after = p.until(steady, "the map panned")
        assert all(abs(after[k][0] - before[k][0] - 80) <= 1.5 and abs(after[k][1] - before[k][1] - 50) <= 1.5
                   for k in before), (before, after)
        assert p.text() == dragged, "the pan changed the text"
        p.el("#undo").click()
        p.until(lambda: p.text() == original and p.status().startswith("undone: moved " + it["path"]), "the drag undone")
        assert not p.el("#undo").is_enabled(), "the pan made an undo step"
        p.shot("02-scrolled-%d" % width)
        click_ground()
        p.el("#zoom-fit").click()
    d.set_window_size(1366, 900)
    d.execute_script("window.scrollTo(0, 0)")
    p.until(lambda: d.execute_script("return innerWidth") == 1366 and steady(), "the map at 1366 px")


def a_drag_stays_under_the_pointer(p, original):
    """In a small window, the focus in the text or on a button and the map
    partly scrolled out of view, a press on an object leaves the page where
    it stands: a click selects and moves nothing, and the object dragged is
    drawn under the pointer at every move, through a scroll of the page
    under a pointer held still, and where it is let go; undo takes it back.
    A type picked to place does not scroll the page either."""
    d = p.d
    d.set_window_size(1024, 600)
    p.until(lambda: d.execute_script("return innerWidth") == 1024 and p.checked() and p.items(), "the map at 1024 px")

    def map_rect():
        return d.execute_script("return document.getElementById('map').getBoundingClientRect().toJSON()")

    def focus_and_scroll(focus):
        # Focused as an author does (a click), then scrolled back up until
        # the map's top 70 px are above the window.
        p.el(focus).click()
        assert d.switch_to.active_element.get_attribute("id") == focus[1:], focus + " not focused"
        d.execute_script("scrollBy(0, arguments[0])", map_rect()["top"] + 70)
        r = map_rect()
        assert abs(r["top"] + 70) < 1 and r["bottom"] < d.execute_script("return innerHeight"), r
        return d.execute_script("return scrollY")

    def target():
        # An object in the map's visible part whose centre a press hits
        # before any other item, with room to drag it towards the middle.
        r, view = map_rect(), d.execute_script("return innerHeight")
        top, bottom = max(r["top"], 0), min(r["bottom"], view)
        items = p.items()
        it = next(i for i in items if i["kind"] == "object" and top + 60 < i["y"] < bottom - 60 and
                  r["left"] + 100 < i["x"] < r["right"] - 100 and
                  all(o is i or abs(o["x"] - i["x"]) + abs(o["y"] - i["y"]) > 3 for o in items))
        middle = ((r["left"] + r["right"]) / 2, (top + bottom) / 2)
        return it, (80 if it["x"] < middle[0] else -80), (40 if it["y"] < middle[1] else -40)

    def unmoved(what):
        assert p.text() == original, what + " changed the text"
        assert not d.execute_script("return window.editorTest.dirty()"), what + " marked the mission unsaved"
        assert not p.el("#undo").is_enabled(), what + " made an undo step"

    for focus, name in (("#text", "the text"), ("#zoom-fit", "a button")):
        where = "with the focus on " + name
        top = focus_and_scroll(focus)
        it, vx, vy = target()
        x, y = round(it["x"]), round(it["y"])
        p.click_item(it["path"])
        p.until(lambda: d.execute_script("return window.editorTest.selection()") == it["path"], it["path"] + " selected")
        assert d.execute_script("return scrollY") == top, "a click " + where + " scrolled the page"
        unmoved("a click " + where)

        # The press, every move, a scroll and the release, each as the page
        # has it just after: the item pressed, where the map draws it, where
        # the status line says it is, the pointer, the map's box, the page's
        # scroll. The scroll comes at the first move 3 px or more from the
        # press, once the item goes with the pointer, its event sent at once
        # rather than at the next frame so that the drag sees it whatever
        # the browser's pace; the map is drawn a step after the event, so
        # there the status line tells where the page has put the item.
        top = focus_and_scroll(focus)
        d.execute_script(
            "const map = document.getElementById('map'), seen = window.dragSeen = [], stop = new AbortController();"
            "window.dragRecorder = stop;"
            "let path = '', at = null, from = null, scrolled = false;"
            "const note = what => { const i = window.editorTest.items().find(i => i.path === path),"
            "  r = map.getBoundingClientRect();"
            "  seen.push({what: what, path: path, x: at[0], y: at[1], ix: i.x, iy: i.y, gx: i.gameX, gz: i.gameZ,"
            "             left: r.left, top: r.top, scroll: scrollY,"
            "             said: document.getElementById('status').textContent}); };"
            "map.addEventListener('pointerdown', e => { path = window.editorTest.selection(); at = from = [e.clientX, e.clientY];"
            "  note('press'); }, {signal: stop.signal});"
            "map.addEventListener('pointermove', e => { if (!path) return; at = [e.clientX, e.clientY]; note('move');"
            "  if (!scrolled && Math.hypot(at[0] - from[0], at[1] - from[1]) >= 3) {"
            "    scrolled = true; scrollBy(0, -30); dispatchEvent(new Event('scroll')); note('scroll'); } },"
            "  {signal: stop.signal});"
            "map.addEventListener('pointerup', e => { at = [e.clientX, e.clientY]; note('release'); path = ''; },"
            "  {signal: stop.signal});")
        # Feet to pixels, as the map draws: from the two items farthest apart in x.
        items = p.items()
        a, b = min(items, key=lambda i: i["gameX"]), max(items, key=lambda i: i["gameX"])
        scale = (b["x"] - a["x"]) / (b["gameX"] - a["gameX"])
        ActionChains(d).move_by_offset(0, 0).perform()
        actions = ActionChains(d)
        actions.w3c_actions.pointer_action.move_to_location(x, y)
        actions.w3c_actions.pointer_action.pointer_down()
        for k in (1, 2, 3, 4):
            actions.w3c_actions.pointer_action.move_to_location(x + vx * k // 4, y + vy * k // 4)
        actions.w3c_actions.pointer_action.pointer_up()
        actions.perform()
        seen = p.until(lambda: d.execute_script("return dragSeen.some(s => s.what === 'release') && dragSeen"),
                       "the drag " + where + " seen")
        d.execute_script("window.dragRecorder.abort()")
        whats = [s["what"] for s in seen]
        assert whats[0] == "press" and "scroll" in whats and whats[-1] == "release", seen
        assert all(s["path"] == it["path"] for s in seen), seen
        press, going = seen[0], whats.index("scroll") - 1  # the first move 3 px or more from the press
        for k, s in enumerate(seen):
            def away(what, sx, sy):
                return "%s %s at (%.1f, %.1f), the pointer at (%d, %d), at the %s %s: %r" % (
                    it["path"], what, sx, sy, s["x"], s["y"], s["what"], where, seen)
            assert s["scroll"] == top - (30 if k > going else 0), "the page scrolled by itself %s: %r" % (where, seen)
            if 0 < k < going:
                assert (s["ix"], s["iy"]) == (press["ix"], press["iy"]), away("moved short of 3 px", s["ix"], s["iy"])
                continue
            if s["what"] != "scroll":
                assert abs(s["ix"] - s["x"]) <= 1.5 and abs(s["iy"] - s["y"]) <= 1.5, away("drawn", s["ix"], s["iy"])
            if k >= going:
                m = re.fullmatch(r"(moving|moved) " + re.escape(it["path"]) + r" \(.*\):? (to )?x (-?\d+), z (-?\d+)",
                                 s["said"])
                assert m, s["said"]
                sx = s["left"] + press["ix"] - press["left"] + (int(m.group(3)) - press["gx"]) * scale
                sy = s["top"] + press["iy"] - press["top"] - (int(m.group(4)) - press["gz"]) * scale
                assert abs(sx - s["x"]) <= 1.5 and abs(sy - s["y"]) <= 1.5, away("said to be", sx, sy)
        # Where the game puts it, as the service answers, is under the release.
        p.until(lambda: p.status().startswith("moved " + it["path"] + " ") and p.checked(), it["path"] + " dragged")
        landed = p.item(it["path"])
        assert abs(landed["x"] - (x + vx)) <= 1.5 and abs(landed["y"] - (y + vy)) <= 1.5, (where, it, landed)
        assert d.execute_script("return scrollY") == top - 30
        p.shot("02-drag-1024-" + focus[1:])
        p.el("#undo").click()
        p.until(lambda: p.text() == original and p.status().startswith("undone: moved " + it["path"]),
                "the drag " + where + " undone")
        p.until(lambda: p.checked() and p.game_point(it["path"]) == (it["gameX"], it["gameZ"]),
                it["path"] + " back where it was")
    # A type picked to place focuses the map, for Esc, where the page stands.
    d.execute_script("window.scrollTo(0, 0)")
    assert map_rect()["bottom"] > d.execute_script("return innerHeight"), map_rect()
    p.el("#palette [data-type='SAM battery']").click()
    p.until(lambda: p.status().startswith("click the map to place a SAM battery"), "the SAM battery picked")
    assert d.execute_script("return scrollY") == 0, "picking a type scrolled the page"
    assert d.switch_to.active_element.get_attribute("id") == "map"
    p.el("#map").send_keys(Keys.ESCAPE)
    p.until(lambda: p.status() == "", "the tool put away")
    p.el("#map").send_keys(Keys.ESCAPE)
    p.until(lambda: d.execute_script("return window.editorTest.selection()") == "", "nothing selected")
    p.el("#zoom-fit").click()
    d.set_window_size(1366, 900)
    d.execute_script("window.scrollTo(0, 0)")
    p.until(lambda: d.execute_script("return innerWidth") == 1366 and p.checked() and p.items() == p.items(),
            "the map at 1366 px")


def panel_acts_on_the_mission_as_it_is_now(p, original):
    """Every control of the panel acts on the mission as it is when it is
    used, not as it was when the panel was built: a box ticked and unticked
    on an object without its key (or after the key was typed in the text)
    leaves the key out again, each click an undo step; and an object dragged,
    or given another x in the text, keeps the point the game gives it when
    it is placed another way (by a place, near the start, by x and z), as
    the README says."""
    def entry(k):
        return json.loads(p.text())["objects"][k]

    def ready(path):
        p.until(lambda: p.checked() and p.item(path), path + " drawn")
        p.select(path)

    # The rescue helicopter (objects[7]) has neither key.
    typed = original.replace('"id": "rescue",', '"id": "rescue", "target": true,')
    assert typed != original
    for key, text in (("target", original), ("friendly", original), ("target", typed)):
        p.type_text(original)
        ready("objects[7]")
        box = p.el("#prop-" + key)
        if text != original:
            p.type_text(text)
            p.until(lambda: box.is_selected(), "the key typed in the text, in the panel")
        else:
            assert not box.is_selected(), key
            box.click()
            p.until(lambda: entry(7).get(key) is True, key + " ticked")
        ticked = p.text()
        box.click()
        p.until(lambda: p.text() == original and not box.is_selected(), key + " unticked: the key left out")
        assert p.status() == "objects[7] (rescue): %s false" % key, p.status()
        p.el("#undo").click()
        p.until(lambda: p.text() == ticked and box.is_selected(), "the untick undone")
    p.type_text(original)

    # Dragged first, or its x changed in the text (the panel then acts at
    # once, before the page's own check of the text has come back).
    def dragged():
        sam = p.item("objects[4]")
        drag_on_map(p.d, int(sam["x"]), int(sam["y"]))
        p.until(lambda: p.game_point("objects[4]") != (184000, 54000), "sam dragged")

    def x_typed():
        p.type_text(original.replace('"x": 184000, "z": 54000', '"x": 190000, "z": 54000'))

    for what, move in (("dragged", dragged), ("its x typed", x_typed)):
        p.type_text(original)
        ready("objects[4]")
        move()
        if what == "dragged":
            p.until(lambda: p.checked() and p.props_at() == p.game_point("objects[4]"), "the drag checked")
            here = p.game_point("objects[4]")
        else:
            here = (190000, 54000)
        for way, keys in (("location", ("location",)), ("near", ("near", "dx", "dz")), ("xz", ("x", "z"))):
            Select(p.el("#prop-way")).select_by_value(way)
            p.until(lambda: keys[0] in entry(4) and p.checked(), what + ": placed by " + way)
            o = entry(4)
            assert not set(o) & ({"x", "z", "location", "near"} - set(keys)), (what, way, o)
            p.until(lambda: p.game_point("objects[4]") == here and p.props_at() == here,
                    what + ": placed by " + way + ", where it was (%d, %d)" % here)
    p.type_text(original)


def page_puts_points_where_the_game_does(p, api, original):
    """The map draws and the panel prints the service's answer, the game's
    own placement, for every kind: coordinates, a place, near an object,
    near the start (a Scout car 6000 ft north of Morlund Air Base stands at
    z 50000, 7500 ft north of the aircraft at 42500), a chain the game
    follows through eight objects (the ninth from its own offsets, near the
    map's corner) and a waypoint near the start. With a random start what is
    placed from it is not on the map, and says why; while the text is not
    JSON the map waits for it."""
    chain = [{"id": "c1", "type": "Scout car", "x": 100000, "z": 100000}]
    chain += [{"id": "c%d" % k, "type": "Scout car", "near": "c%d" % (k - 1), "dx": 100, "dz": 100} for k in range(2, 11)]
    mission = {
        "format": 1, "title": "Every way", "year": 1993, "start": {"airbase": "Morlund"},
        "landing": {"airbase": "Halvreth Field"}, "populate": False,
        "waypoints": [{"name": "North", "near": "start", "dz": 30000}, {"name": "Ford", "location": "Karn Ford"}],
        "objects": [
            {"id": "tank", "type": "Battle tank", "x": 150000, "z": 60000, "target": True},
            {"id": "depot", "type": "Hangar", "location": "Vessa", "dx": 300},
            {"id": "guard", "type": "Battle tank", "near": "depot", "dx": -2000, "dz": 500},
            {"id": "scout", "type": "Scout car", "near": "start", "dx": 1000, "dz": 6000},
            {"id": "wing", "type": "Fighter", "near": "scout", "dx": 500},
        ] + chain,
        "objectives": [{"type": "destroy"}],
        "briefing": "b", "debriefing": {"success": "s", "failure": "f"},
    }
    text = json.dumps(mission, indent=1)
    p.type_text(text)
    points = api.validate(text)["points"]
    paths = ["start", "landing"] + ["objects[%d]" % k for k in range(len(mission["objects"]))] + \
            ["waypoints[%d]" % k for k in range(len(mission["waypoints"]))]

    def answered(path):
        m = re.fullmatch(r"(\w+)\[(\d+)\]", path)
        a = points[m.group(1)][int(m.group(2))] if m else points[path]
        return a["x"], a["z"]
    p.until(lambda: p.checked() and all(p.game_point(k) == answered(k) for k in paths), "the answer's points drawn")
    # The map's corner is far from the rest: Fit shows the whole mission.
    p.el("#zoom-fit").click()
    p.shot("04-every-way")
    assert answered("start") == (116000, 42500) and answered("objects[3]") == (117000, 50000), points
    # The tenth of the chain: eight followed, the ninth's own offsets as its point.
    assert answered("objects[14]") == (900, 900), points["objects"][14]
    # Not the first nine of the chain: 100 ft apart, one click cannot tell them apart.
    for path in [k for k in paths[2:] if k not in ["objects[%d]" % n for n in range(5, 14)]]:
        p.select(path)
        assert p.props_at() == answered(path), (path, p.el("#props-at").text)
    p.select("objects[3]")
    assert p.el("#props-at").text == "The game puts it at x 117000, z 50000.", p.el("#props-at").text
    assert not p.el("#unresolved-box").is_displayed()

    # A random start: the aircraft's point and all placed from it are not
    # known before the flight; the rest stay where they were.
    mission["start"] = {"airbase": "random"}
    p.type_text(json.dumps(mission, indent=1))
    p.until(lambda: p.checked() and p.item("objects[3]") is None, "the points from a random start gone")
    assert p.item("start") is None and p.item("objects[4]") is None
    assert p.game_point("objects[0]") == answered("objects[0]") and p.game_point("objects[14]") == (900, 900)
    unplaced = [li.text for li in p.d.find_elements(By.CSS_SELECTOR, "#unresolved li")]
    reason = "placed from the start, a random air base that the game draws for each flight"
    assert unplaced == ["start: a random air base: the game draws one for each flight",
                        "objects[3] scout: " + reason, "objects[4] wing: " + reason,
                        "waypoints[0] North: " + reason], unplaced

    # Not JSON: the map waits, and draws nothing of the mission.
    p.type_text(text[:-2])
    p.until(lambda: "the map waits for it to parse" in p.el("#map-note").text and not p.items(), "the map waits")
    p.type_text(original)
    p.until(lambda: p.checked() and not p.problems() and p.el("#map-note").text == "", "the convoy again")


def drawn_points_belong_to_their_text(p, api, original):
    """What the map draws while the check of an edit is on its way belongs
    to the text as it is now: a dragged item's own point only while the
    text is the one the drag made (not after an undo, nor at another item
    that a removal moved to its place), and the answer of a text the game
    read counts again as soon as the text is that one, though a text it
    could not read came between. The checks' answers are held in the page's
    fetch until the test lets them go."""
    p.d.execute_script(
        "const real = window.fetch; window.realValidateFetch = real; window.validateHeld = false;"
        "window.fetch = (url, init) => !String(url).endsWith('/api/validate') ? real(url, init) :"
        "  real(url, init).then(r => new Promise(done => {"
        "    const wait = () => window.validateHeld ? setTimeout(wait, 20) : done(r); wait(); }));")

    def hold(on):
        p.d.execute_script("window.validateHeld = arguments[0]", on)

    points = api.validate(original)["points"]["objects"]
    bridge, transport = (points[8]["x"], points[8]["z"]), (points[9]["x"], points[9]["z"])
    p.type_text(original)
    p.until(lambda: p.checked() and p.game_point("objects[8]") == bridge, "the convoy checked")
    p.el("#zoom-fit").click()

    # A drag undone before its check answers.
    hold(True)
    it = p.item("objects[8]")
    drag_on_map(p.d, int(it["x"]), int(it["y"]))
    p.until(lambda: p.game_point("objects[8]") not in (None, bridge), "the bridge drawn where it was dragged")
    p.el("#undo").click()
    p.until(lambda: p.text() == original and p.game_point("objects[8]") == bridge,
            "the drag undone: the bridge where the game puts it in the text now")
    hold(False)
    p.until(lambda: p.checked(), "the undo checked")

    # A drag, then another object removed before its check answers: what
    # now stands at the dragged one's index is not drawn at the drag's point.
    hold(True)
    it = p.item("objects[8]")
    drag_on_map(p.d, int(it["x"]), int(it["y"]))
    p.until(lambda: p.game_point("objects[8]") not in (None, transport), "the bridge drawn where it was dragged")
    t = p.text()
    at = t.index('"id": "rescue"')
    p.edit_text(t.rindex("{", 0, at), t.index("{", t.index("}", at)))
    p.until(lambda: '"id": "rescue"' not in p.text() and p.item("objects[8]") and
            p.item("objects[8]")["label"] == "Transport", "the rescue removed")
    p.until(lambda: p.game_point("objects[8]") == transport, "the transport, now objects[8], where the game puts it")
    hold(False)
    p.type_text(original)
    p.until(lambda: p.checked() and p.game_point("objects[8]") == bridge, "the convoy again")

    # A text the game cannot read, then the one it read before.
    p.type_text(original.replace('"format": 1', '"format": 9'))
    p.until(lambda: p.checked() and "cannot read this mission" in p.el("#map-note").text, "the unreadable text")
    hold(True)
    p.type_text(original)
    p.until(lambda: p.el("#map-note").text == "" and p.game_point("objects[8]") == bridge,
            "the answer of the text now drawn at once")
    hold(False)
    p.until(lambda: p.checked(), "the convoy checked again")
    p.d.execute_script("window.fetch = window.realValidateFetch")


def selection_follows_its_object(p, original):
    """An edit of the text keeps the selection on its object or waypoint
    wherever the edit moves it in its list, and clears it when the edit
    removes it: the panel and the map's ring show that entry, and the next
    panel edit changes it and nothing else."""
    def line_of(mark):
        # The whole line that holds mark, its line end included.
        t = p.text()
        at = t.index(mark)
        return t.rindex("\n", 0, at) + 1, t.index("\n", at) + 1

    def delete_line(mark):
        p.edit_text(*line_of(mark))

    def copy_above(mark):
        # The last of its list: the copy takes the comma.
        s, e = line_of(mark)
        p.edit_text(s, s, p.text()[s:e - 1] + ",\n")

    def cut(mark):
        at = p.text().index(mark)
        p.edit_text(at, at + len(mark))

    def type_after(mark, typed):
        at = p.text().index(mark) + len(mark)
        p.edit_text(at, at, typed, typed=True)

    cases = [
        # what, the selection, the edit, the selection after it, the entry's key and value, the panel's title
        ("a line above it deleted", "objects[7]", lambda: delete_line('"type": "Convoy truck (TRUCK)"'),
         "objects[6]", ("id", "rescue"), "Object objects[6]: rescue"),
        ("a copy of its line pasted above it", "objects[9]", lambda: copy_above('"type": "Transport"'),
         "objects[10]", ("type", "Transport"), "Object objects[10]: Transport"),
        ("a field typed into it, key by key", "objects[4]", lambda: type_after('"min_tier": 1', ', "heading": 10'),
         "objects[4]", ("id", "sam"), "Object objects[4]: sam"),
        ("a waypoint above it deleted", "waypoints[2]", lambda: (delete_line('"name": "Hills"'), cut(', "variants": [1]')),
         "waypoints[1]", ("name", "Valley"), "Waypoint waypoints[1]: Valley"),
        ("its own line deleted", "objects[7]", lambda: delete_line('"id": "rescue"'), "", ("id", "rescue"), "Mission"),
    ]

    def selection():
        return p.d.execute_script("return window.editorTest.selection()")
    for what, selected, edit, after, (key, value), head in cases:
        p.type_text(original)
        # Checked first: the problems list the check fills can scroll the
        # page, and the map under the click with it.
        p.until(lambda: p.checked() and not p.problems() and p.item(selected), what + ": " + selected + " drawn")
        p.click_item(selected)
        p.until(lambda: selection() == selected, what + ": " + selected + " selected")
        edit()
        p.until(lambda: selection() == after and p.el("#props-head").text == head,
                what + ": " + (after or "nothing") + " selected")
        if not after:
            continue
        # Drawn again once the game's points for the edited text are in.
        p.until(lambda: p.checked() and p.item(after) and p.item(after)["label"] == value,
                what + ": " + after + " drawn as " + value)
        lines = p.text().split("\n")
        alt = p.el("#prop-alt")
        alt.send_keys(Keys.CONTROL, "a")
        alt.send_keys("777", Keys.TAB)
        p.until(lambda: '"alt": 777' in p.text(), what + ": the panel's edit")
        where = re.fullmatch(r"(\w+)\[(\d+)\]", after)
        entry = json.loads(p.text())[where.group(1)][int(where.group(2))]
        assert entry[key] == value and entry["alt"] == 777, (what, entry)
        changed = [b for a, b in zip(lines, p.text().split("\n")) if a != b]
        assert len(changed) == 1 and '"alt": 777' in changed[0], (what, changed)


def flown_game_said_ended(p, driver, fly):
    """A game flown from the page and left the normal way (the flight, the
    debriefing, Esc out of the mission's screens) ends with status 1; the
    service says it flew and did not fail, and the page says it ended, not
    that it failed. The page's games run headless without keys and cannot
    fly here, so the service's answer for such a game is stood in for in
    the page's fetch (the service's own tests fly one)."""
    over = "game: mission over at frame 174, clock 4s: status 1, dead 0, ejected 0"
    driver.execute_script(
        "const real = window.fetch, over = arguments[0]; window.realGamesFetch = real;"
        "window.fetch = (url, init) => !String(url).endsWith('/api/games') ? real(url, init) :"
        "  real(url, init).then(r => r.json()).then(d => new Response(JSON.stringify({games: d.games.map(g =>"
        "    g.running ? g : Object.assign({}, g, {status: 1, flew: true, failed: false, message: over}))}),"
        "    {status: 200, headers: {'Content-Type': 'application/json; charset=utf-8'}}));", over)
    pid = fly()
    p.until(lambda: ("game %s (fly convoy.json) ended" % pid, "ok") in p.ends(), "the flown game said to have ended")
    driver.execute_script("window.fetch = window.realGamesFetch")


def every_end_shown_and_the_authors_lines_kept(p, driver, fly, convoy_path):
    """Each game's end is shown, also of two that end within one poll of
    the games; a failure (a game killed by SIGSEGV, status 139) is said with
    the service's message and stays until it is dismissed, and an end the
    service no longer keeps is said as not known, in neither the colour of
    an end nor that of a failure; a line about the author's own action
    (saved, a refused save, cannot fly) is never replaced by a game's end.
    The games are held running in the page's fetch of GET /api/games until
    the test lets them end, each with the answer the service gives for such
    an end, or none for one it no longer keeps."""
    driver.execute_script(
        "const real = window.fetch; window.realGamesFetch = real; window.held = true; window.endOf = {};"
        "window.gone = {};"
        "window.fetch = (url, init) => !String(url).endsWith('/api/games') ? real(url, init) :"
        "  real(url, init).then(r => r.json()).then(d => new Response(JSON.stringify({games: d.games"
        "    .filter(g => window.held || !window.gone[g.pid]).map(g =>"
        "    window.held || !window.endOf[g.pid] ? {pid: g.pid, running: true}"
        "                                        : Object.assign({pid: g.pid, running: false}, window.endOf[g.pid]))}),"
        "    {status: 200, headers: {'Content-Type': 'application/json; charset=utf-8'}}));")
    over = "game: mission over at frame 174, clock 4s: status 1, dead 0, ejected 0"

    def end(pid, failed, status, message=""):
        driver.execute_script("window.endOf[arguments[0]] = arguments[1]", int(pid),
                              {"status": status, "flew": True, "failed": failed, "message": message})

    def hold(on):
        driver.execute_script("window.held = arguments[0]", on)

    def line(pid, tail=""):
        return "game %s (fly convoy.json) ended%s" % (pid, tail)

    def dismiss(text):
        # The × of the end that says text, clicked as the author does.
        def click():
            for li in driver.find_elements(By.CSS_SELECTOR, "#games li"):
                if li.find_element(By.CSS_SELECTOR, "span").text == text:
                    li.find_element(By.CSS_SELECTOR, "button.dismiss").click()
                    return True
            return False
        p.until(click, "the button of " + text)
        p.until(lambda: text not in [t for t, _ in p.ends()], text + " dismissed")

    # The ends said so far, dismissed: each goes with its own button.
    while p.ends():
        dismiss(p.ends()[0][0])
    assert not p.el("#games").is_displayed()

    # Two that end within one poll, one killed, after the author's save.
    killed, left = fly(), fly()
    end(killed, True, 139, "killed by signal 11")
    end(left, False, 1, over)
    p.el("#save").click()
    p.until(lambda: p.status() == "saved convoy.json", "saved")
    hold(False)
    p.until(lambda: len(p.ends()) == 2, "both ends")
    assert p.ends() == [(line(killed, " with status 139: killed by signal 11"), "bad"), (line(left), "ok")], p.ends()
    assert p.status() == "saved convoy.json" and p.status_class() == "ok", p.status()
    p.shot("08-two-ends")

    # A refused save, then a game's end: the refusal stays in the status line.
    hold(True)
    third = fly()
    end(third, False, 0)
    with open(convoy_path, "a") as f:
        f.write("\n")
    p.el("#save").click()
    p.until(lambda: p.status() == "not saved: the file changed on disk", "the save refused")
    hold(False)
    p.until(lambda: (line(third), "ok") in p.ends(), "the third game's end")
    assert p.status() == "not saved: the file changed on disk" and p.status_class() == "bad", p.status()
    p.el("#reload").click()
    p.until(lambda: p.text() == open(convoy_path).read(), "reloaded from disk")

    # Cannot fly a saved file the game refuses, then a game's end: the same.
    # This one the service no longer keeps when the page asks.
    hold(True)
    fourth = fly()
    driver.execute_script("window.gone[arguments[0]] = true", int(fourth))
    on_disk = p.text()
    p.type_text(on_disk.replace('"year": 1993', '"year": 1994'))
    p.el("#text").send_keys(Keys.CONTROL, "s")
    p.until(lambda: p.status() == "saved convoy.json (not valid yet)", "an invalid file saved")
    p.el("#run-fly").click()
    p.until(lambda: p.status().startswith("cannot fly convoy.json: "), "the run refused")
    refused = p.status()
    hold(False)
    unknown = line(fourth, " (how, the service no longer keeps)")
    p.until(lambda: (unknown, "unknown") in p.ends(), "the fourth game's end, not known")
    assert p.status() == refused and p.status_class() == "bad", p.status()
    # Marked, in neither the colour of an end nor that of a failure.
    colours = driver.execute_script(
        "return Object.fromEntries([...document.querySelectorAll('#games li')]"
        "  .map(li => [li.className, getComputedStyle(li).backgroundColor]))")
    assert len(set(colours.values())) == len(colours) == 3 and "rgba(0, 0, 0, 0)" not in colours.values(), \
        "an end not known looks like another: %r" % colours
    driver.execute_script("window.scrollTo(0, 0)")
    p.shot("08-end-not-known")

    # The failure is still there until it is dismissed.
    assert (line(killed, " with status 139: killed by signal 11"), "bad") in p.ends(), p.ends()
    dismiss(line(killed, " with status 139: killed by signal 11"))
    assert all(c != "bad" for _, c in p.ends()), p.ends()
    driver.execute_script("window.fetch = window.realGamesFetch")
    p.type_text(on_disk)
    p.el("#text").send_keys(Keys.CONTROL, "s")
    p.until(lambda: p.status() == "saved convoy.json", "the convoy saved again")


def main():
    zembrel, synth = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="zembrel-page-")
    shots = os.environ.get("ZR_EDITOR_SHOTS", "")
    game, home = os.path.join(work, "game"), os.path.join(work, "home")
    subprocess.run([synth, game], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(home, "missions"))
    convoy_path = os.path.join(home, "missions", "convoy.json")
    shutil.copy(os.path.join(game, "custom", "convoy.json"), convoy_path)
    with open(os.path.join(home, "settings.ini"), "w"):
        pass
    convoy = json.load(open(convoy_path))

    proc, address, missions_dir = start_editor(zembrel, game, home)
    key = address.split("key=", 1)[1]
    driver = browser(os.path.join(work, "profile"))
    p = Page(driver, shots)
    stopped = False
    started = []  # the games the page said it started
    try:
        driver.get(address)
        p.until(lambda: p.status() == "ready", "the page is ready")
        assert p.status_class() == "ok"
        assert key not in driver.execute_script("return location.href"), "the key stays in the address"
        assert driver.execute_script("return sessionStorage.getItem('zembrel-editor-key')") == key
        p.shot("01-ready")
        # The folder's README is not one of the page's files.
        assert driver.execute_script("return fetch('/README').then(r => r.status)") == 404

        # A year's map that the service cannot give: the page says why and
        # offers Try again, instead of loading for ever. The running service
        # holds every world in memory, so its failure answer (a world file
        # that cannot be read) is stood in for in the page's fetch.
        driver.execute_script(
            "const real = window.fetch; window.realFetch = real;"
            "window.fetch = (url, init) => String(url).endsWith('/api/world/1992')"
            "  ? Promise.resolve(new Response('{\"error\": \"cannot export the map data\"}\\n',"
            "      {status: 500, headers: {'Content-Type': 'application/json; charset=utf-8'}}))"
            "  : real(url, init);")
        Select(p.el("#year")).select_by_visible_text("1992")
        p.until(lambda: p.el("#map-error").is_displayed(), "the map's failure said")
        assert "The map of 1992 could not be loaded: cannot export the map data" in p.el("#map-error-text").text
        assert p.map_ink() == 0
        p.shot("01-no-map")
        driver.execute_script("window.fetch = window.realFetch")
        p.el("#map-retry").click()
        p.until(lambda: not p.el("#map-error").is_displayed() and p.map_ink() > 50, "the map after Try again")

        # Open the convoy from the keyboard: Tab reaches the list entry.
        entry = p.until(lambda: driver.find_elements(By.CSS_SELECTOR, "#missions [data-mission='convoy.json']"),
                        "the convoy in the list")[0]
        entry.send_keys(Keys.ENTER)
        p.until(lambda: p.status() == "opened convoy.json", "the convoy opens")
        p.until(lambda: p.el("#check-note").text.startswith("(none"), "the convoy checked valid")
        original = p.text()
        assert original == open(convoy_path).read()
        a_click_selects_and_never_moves(p, original)
        a_drag_stays_under_the_pointer(p, original)

        # The landing field and the map's LANDING say where the game lands:
        # a "landing" key decides; without one, the first land objective
        # that names a waypoint (in any letter case). A text the game cannot
        # read (a landing key beside a land objective that names a waypoint)
        # lands nowhere on the map: the page draws only what the game does.
        land = '{"type": "land", "waypoint": "Home"}'
        start = '"start": {"airbase": "Morlund"},'
        no_home = json.loads(original)
        no_home["waypoints"] = [w for w in no_home["waypoints"] if w["name"] != "Home"]
        no_home["objectives"] = [o for o in no_home["objectives"] if o["type"] != "land"]
        no_home["landing"] = {"airbase": "Morlund"}
        landings = [
            # what, the text, the field's value, its option's text,
            # where the map lands (an item or a point in feet; None: not on the map)
            ("a land objective at Home", original, "waypoint:Home", "waypoint Home (from objectives[4])",
             "waypoints[3]"),
            ("the objective's waypoint in capitals", original.replace(land, land.replace("Home", "HOME")),
             "waypoint:Home", "waypoint Home (from objectives[4])", "waypoints[3]"),
            ("a land objective without a waypoint", original.replace(land, '{"type": "land"}'),
             "random", "a random air base", None),
            ("a landing key at the objective's waypoint", original.replace(start, start + ' "landing": {"waypoint": "Home"},'),
             "waypoint:Home", "waypoint Home", "waypoints[3]"),
            ("a landing key at another waypoint than the objective's, which the game cannot read",
             original.replace(start, start + ' "landing": {"waypoint": "Ford"},'), "waypoint:Ford", "waypoint Ford", None),
            ("a random landing key beside the objective, which the game cannot read",
             original.replace(start, start + ' "landing": {"airbase": "random"},'), "random", "a random air base", None),
            ("a landing key at an air base without its Air Base", json.dumps(no_home, indent=1),
             "Morlund Air Base", "Morlund Air Base", (116000, 44000)),
        ]
        for what, text, value, option, at in landings:
            p.type_text(text)

            def shown():
                field = p.el("#prop-landing")
                here = p.game_point("landing")
                there = p.game_point(at) if isinstance(at, str) else at
                return (p.checked() and field.get_property("value") == value and here == there and
                        Select(field).first_selected_option.text == option)
            p.until(shown, what)
            # While the objective decides, the field is not the place to change it.
            assert p.el("#prop-landing").is_enabled() == ("objectives[4]" not in option), what
        p.type_text(original)

        # Every object and waypoint of it is on the map, and both bases.
        def paths(kind):
            return sorted(i["path"] for i in p.items() if i["kind"] == kind)
        want_objects = sorted("objects[%d]" % k for k in range(len(convoy["objects"])))
        want_waypoints = sorted("waypoints[%d]" % k for k in range(len(convoy["waypoints"])))
        p.until(lambda: paths("object") == want_objects, "every object drawn")
        assert paths("waypoint") == want_waypoints, paths("waypoint")
        assert paths("base") == ["landing", "start"], paths("base")
        rect = driver.execute_script("return document.getElementById('map').getBoundingClientRect().toJSON()")
        for i in p.items():
            assert rect["left"] <= i["x"] <= rect["right"] and rect["top"] <= i["y"] <= rect["bottom"], i
        assert not p.el("#unresolved-box").is_displayed()
        p.shot("02-convoy-1366")

        # The variant control: variant 1 dims what is only in variant 0.
        driver.find_element(By.CSS_SELECTOR, "#variant option[value='1']").click()
        p.until(lambda: [i["path"] for i in p.items() if i["dimmed"]] == ["objects[5]", "waypoints[1]"], "variant 1 shown")
        driver.find_element(By.CSS_SELECTOR, "#variant option[value='-1']").click()

        # A palette tool's hint goes when the tool is put away.
        driver.find_element(By.CSS_SELECTOR, "#palette [data-type='SAM battery']").click()
        assert p.status().startswith("click the map to place a SAM battery"), p.status()
        p.el("#map").send_keys(Keys.ESCAPE)
        p.until(lambda: p.status() == "", "the tool's hint gone with it")

        # A palette placement adds one object of that type to the text.
        driver.find_element(By.CSS_SELECTOR, "#palette [data-type='SAM battery']").click()
        ActionChains(driver).move_to_element_with_offset(p.el("#map"), 30, 40).click().perform()
        p.until(lambda: p.text().count('"SAM battery"') == 1, "the placed object in the text")
        placed = json.loads(p.text())["objects"]
        assert len(placed) == len(convoy["objects"]) + 1 and placed[-1]["type"] == "SAM battery", placed[-1]
        assert p.status() == "placed SAM battery at x %d, z %d" % (placed[-1]["x"], placed[-1]["z"]), p.status()
        assert driver.execute_script("return window.editorTest.selection()") == "objects[10]"
        assert "\u25cf" in p.el("#mission-name").text, "no unsaved-changes mark"
        assert "\u25cf" in p.el("#missions [data-mission='convoy.json']").text
        p.until(lambda: "objects[10]" in [i["path"] for i in p.items()], "the new object drawn")
        p.shot("03-placed")
        after_place = p.text()

        # A drag moves the item (x and z, or dx and dz of one placed at a
        # place) in one line of the text, and it ends where the pointer was
        # let go, also when that is not where the last move was; the status
        # line says where the game now puts it, as the panel does.
        def drag_by_driver(x, y):
            drag_on_map(driver, x, y)

        def drag_released_past_the_move(x, y):
            driver.execute_script(
                "const [x, y] = arguments; const map = document.getElementById('map');"
                "const send = (type, px, py, buttons) => map.dispatchEvent(new PointerEvent(type, {bubbles: true,"
                "  cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0,"
                "  buttons: buttons, clientX: px, clientY: py}));"
                "send('pointerdown', x, y, 1); send('pointermove', x + 40, y + 25, 1); send('pointerup', x + 80, y + 50, 0);",
                x, y)

        drags = [
            # the item, its line's mark, how it is dragged
            ("objects[4]", '"id": "sam"', drag_by_driver),
            ("objects[0]", '"id": "depot"', drag_released_past_the_move),
        ]
        dragged = []
        for path, mark, drag in drags:
            before = p.text()
            it = p.item(path)
            x, y = int(it["x"]), int(it["y"])
            drag(x, y)
            p.until(lambda: p.item(path) and abs(p.item(path)["x"] - (x + 80)) <= 1.5 and abs(p.item(path)["y"] - (y + 50)) <= 1.5,
                    path + " where the pointer was let go")
            changed = [a for a, b in zip(before.split("\n"), p.text().split("\n")) if a != b]
            assert len(changed) == 1 and mark in changed[0], changed
            label = re.escape(path) + r" \(" + mark.split('"')[3] + r"\)"
            m = re.fullmatch("moved " + label + r" to x (-?\d+), z (-?\d+)", p.status())
            assert m and (int(m.group(1)), int(m.group(2))) == p.props_at(), (p.status(), p.props_at())
            dragged.append(p.text())
        moved = json.loads(p.text())["objects"][4]
        assert moved["x"] > 184000 and moved["z"] < 54000, moved
        p.shot("04-dragged")

        # Undo gives back the file byte for byte, redo the same way; each
        # step says what it undid or redid, and so does a removal. Undo
        # selects what the step was made on (a removal's object back in
        # its place), redo what the step left selected.
        after_sam, after_edits = dragged

        steps = [
            # what is done, the text after it, the status line after it, the selection after it
            (lambda: p.el("#undo").click(), lambda t: t == after_sam, "undone: moved objects[0] (depot)", "objects[0]"),
            (lambda: p.el("#map").send_keys(Keys.CONTROL, "z"), lambda t: t == after_place,
             "undone: moved objects[4] (sam)", "objects[4]"),
            (lambda: p.el("#undo").click(), lambda t: t == original, "undone: placed SAM battery (objects[10])", ""),
            (lambda: p.el("#redo").click(), lambda t: t == after_place, "redone: placed SAM battery (objects[10])",
             "objects[10]"),
            (lambda: p.el("#map").send_keys(Keys.CONTROL, "y"), lambda t: t == after_sam,
             "redone: moved objects[4] (sam)", "objects[4]"),
            (lambda: p.el("#map").send_keys(Keys.CONTROL, Keys.SHIFT, "z"), lambda t: t == after_edits,
             "redone: moved objects[0] (depot)", "objects[0]"),
            (lambda: (p.click_item("objects[10]"), p.el("#map").send_keys(Keys.DELETE)),
             lambda t: '"SAM battery"' not in t, "removed objects[10] (SAM battery)", ""),
            (lambda: p.el("#undo").click(), lambda t: t == after_edits, "undone: removed objects[10] (SAM battery)",
             "objects[10]"),
        ]
        for do, text_after, said, selected in steps:
            do()
            p.until(lambda: text_after(p.text()) and p.status() == said and
                    driver.execute_script("return window.editorTest.selection()") == selected,
                    said + ", " + (selected or "nothing") + " selected")

        # A reload with unsaved edits raises the browser's confirm: the page
        # cancels beforeunload (headless Chromium does not show the dialog
        # itself, so the event is sent as the browser sends it).
        unload = ("const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e);"
                  "return e.defaultPrevented;")
        assert driver.execute_script(unload), "a reload would drop the edits without a word"

        selection_follows_its_object(p, original)
        panel_acts_on_the_mission_as_it_is_now(p, original)
        page_puts_points_where_the_game_does(p, Api(address), original)
        drawn_points_belong_to_their_text(p, Api(address), original)

        # Back to the file; then a bad heading gives one problem, with its
        # line, whose click selects the object and puts the cursor there.
        p.type_text(original)
        p.until(lambda: p.checked() and not p.problems(), "valid again")
        assert p.status() == "", "typing leaves the last edit's line: " + p.status()
        assert driver.execute_script("return !window.editorTest.dirty()")
        assert not driver.execute_script(unload), "a reload asks with nothing to lose"
        bad = original.replace('"heading": -45', '"heading": 400')
        p.type_text(bad)
        p.until(lambda: p.checked() and len(p.problems()) == 1, "one problem")
        problem = p.problems()[0]
        line = bad[:bad.index('"heading": 400')].count("\n") + 1
        assert problem.startswith("line %d, column " % line), problem
        assert "objects[1].heading: 400 is out of range (-360..360)" in problem, problem
        assert problem.count("line %d" % line) == 1, "a doubled prefix: " + problem
        p.el("#problems li").click()
        p.until(lambda: driver.execute_script("return window.editorTest.selection()") == "objects[1]", "the object selected")
        cursor = driver.execute_script("return document.getElementById('text').selectionStart")
        assert bad[:cursor].count("\n") + 1 == line
        assert driver.switch_to.active_element.get_attribute("id") == "text"
        assert p.el("#prop-heading").get_property("value") == "400"
        p.shot("05-problem")

        # The property panel edits the field with the format's range.
        heading = p.el("#prop-heading")
        heading.send_keys(Keys.CONTROL, "a")
        heading.send_keys("30", Keys.TAB)
        p.until(lambda: '"heading": 30,' in p.text(), "the heading from the panel")
        assert p.status() == "objects[1] (lead): heading 30", p.status()
        p.until(lambda: p.checked() and not p.problems(), "valid after the panel's edit")
        heading.send_keys(Keys.CONTROL, "a")
        heading.send_keys("500", Keys.TAB)
        p.until(lambda: p.el("[data-row='heading'].field-error").is_displayed(), "the range refused")
        assert '"heading": 30,' in p.text()

        # At 800 px the page fits its width; the map sits above the panels.
        driver.set_window_size(800, 900)
        p.until(lambda: driver.execute_script("return document.documentElement.scrollWidth") <= 800, "the page fits 800 px")
        assert driver.execute_script(
            "return document.getElementById('map-pane').getBoundingClientRect().bottom <= "
            "document.getElementById('edit-pane').getBoundingClientRect().top")
        p.shot("06-800px")
        driver.set_window_size(1366, 900)

        # Validation as one types: a year the game has no world for.
        p.type_text(original.replace('"year": 1993', '"year": 1994'))
        p.until(lambda: p.checked() and any("mission.year" in t for t in p.problems()), "the year problem")
        p.type_text(original.replace('"Convoy to Vessa"', '"Convoy to the river"'))
        p.until(lambda: p.checked() and not p.problems(), "valid again")
        p.el("#text").send_keys(Keys.CONTROL, "s")
        p.until(lambda: p.status() == "saved convoy.json", "saved by Ctrl+S")
        assert "Convoy to the river" in open(convoy_path).read()
        assert "\u25cf" not in p.el("#mission-name").text

        # Changed on disk meanwhile: overwrite it, then reload it.
        with open(convoy_path, "a") as f:
            f.write("\n")
        p.el("#save").click()
        p.until(lambda: p.el("#conflict").is_displayed(), "the conflict box")
        assert "the file changed on disk" in p.el("#conflict-text").text
        assert p.status_class() == "bad", "an error status looks like an error"
        p.shot("07-conflict")
        p.el("#overwrite").click()
        p.until(lambda: p.status() == "saved convoy.json", "overwritten")
        with open(convoy_path, "a") as f:
            f.write(" ")
        p.el("#save").click()
        p.until(lambda: p.el("#conflict").is_displayed(), "the conflict box again")
        p.el("#reload").click()
        p.until(lambda: p.text() == open(convoy_path).read(), "reloaded from disk")

        # The map of the mission's year: its places are drawn.
        p.until(lambda: p.map_ink() > 50, "the map drawn")
        assert p.el("#year").get_property("value") == "1993"

        # Unsaved edits and another mission: the page asks first. The text
        # is one the game cannot read, whose note under the map goes with it.
        p.type_text(p.text().replace('"populate": true', '"populate": false').replace('"format": 1', '"format": 9'))
        p.until(lambda: "cannot read this mission" in p.el("#map-note").text, "the unreadable text's note")
        p.el("#close-mission").click()
        p.until(lambda: p.el("#ask").is_displayed(), "the ask dialog")
        p.shot("08-ask")
        p.el("#ask-cancel").click()
        p.until(lambda: not p.el("#ask").is_displayed(), "the dialog closed")
        assert p.el("#edit-pane").is_displayed() and '"populate": false' in p.text()
        p.el("#close-mission").click()
        p.until(lambda: p.el("#ask").is_displayed(), "the ask dialog")
        p.el("#ask-no").click()
        p.until(lambda: not p.el("#edit-pane").is_displayed(), "closed without saving")
        assert p.el("#map-note").text == "", p.el("#map-note").text
        assert '"populate": true' in open(convoy_path).read()

        # A new mission, saved as one that must not exist yet; a name that
        # exists is refused.
        p.el("#new-name").send_keys("convoy")
        p.el("#new").click()
        p.until(lambda: p.status().startswith("a mission called convoy.json exists"), "an existing name refused")
        assert p.status_class() == "bad"
        p.el("#new-name").clear()
        p.el("#new-name").send_keys("first try")
        p.el("#new").click()
        p.until(lambda: p.status().startswith("new mission first try.json"), "the new mission")
        assert p.el("#new-name").get_property("value") == "", "the next name would be typed after the last"
        p.el("#save").click()
        p.until(lambda: p.status().startswith("saved first try.json"), "the new mission saved")
        p.until(lambda: driver.find_elements(By.CSS_SELECTOR, "#missions [data-mission='first try.json']"), "listed")

        # Fly the convoy: the program starts itself; the page says what the API said.
        driver.find_element(By.CSS_SELECTOR, "#missions [data-mission='convoy.json']").click()
        p.until(lambda: p.status() == "opened convoy.json", "the convoy again")

        def fly():
            p.el("#run-fly").click()
            p.until(lambda: re.fullmatch(r"game \d+ started \(fly convoy\.json\)", p.status()), "the run")
            started.append(p.status().split()[1])
            return started[-1]

        def flown_to_its_end():
            # The page says a game's end within its next poll: the steps
            # after a game go on once that is said.
            pid = fly()
            p.until(lambda: any(t.startswith("game %s (fly convoy.json) ended" % pid) for t, _ in p.ends()),
                    "the game's end")
            return pid
        flown_to_its_end()

        # Fly on a saved file that the game would refuse starts nothing:
        # the page says why, with the line and column the problems list gives.
        on_disk = open(convoy_path).read()
        p.type_text('{"format": 1,\n "title": }')
        p.el("#text").send_keys(Keys.CONTROL, "s")
        p.until(lambda: p.status() == "saved convoy.json (not valid yet)", "a file that is not JSON saved")
        p.el("#run-fly").click()
        p.until(lambda: p.status().startswith("cannot fly convoy.json: "), "the run refused")
        assert p.status() == "cannot fly convoy.json: line 2, column 11: not JSON: unexpected '}'", p.status()
        p.until(lambda: [t.count("column 11") for t in p.problems()] == [1], "the problem listed once")
        assert p.status_class() == "bad"
        p.type_text(on_disk)
        p.el("#text").send_keys(Keys.CONTROL, "s")
        p.until(lambda: p.status() == "saved convoy.json", "the convoy saved again")

        # A game that ends with a failure before its flight: the page says
        # so with the game's own message (here its archives are gone).
        archives = [os.path.join(game, n) for n in os.listdir(game) if re.fullmatch(r"ZR44\.\d", n)]
        assert archives
        for a in archives:
            os.rename(a, a + ".away")
        pid = fly()
        failed = "game %s (fly convoy.json) ended with status 1: cannot open game archives in '%s' " \
                 "(need the game's ZR44.0 to ZR44.9; none there opens)" % (pid, game)
        p.until(lambda: (failed, "bad") in p.ends(), "the game's failure")
        for a in archives:
            os.rename(a + ".away", a)
        p.shot("08-game-ended")
        flown_game_said_ended(p, driver, fly)
        every_end_shown_and_the_authors_lines_kept(p, driver, fly, convoy_path)

        # Fly with unsaved edits asks to save first.
        p.type_text(p.text().replace('"populate": true', '"populate": false'))
        p.el("#run-fly").click()
        p.until(lambda: p.el("#ask").is_displayed(), "save before flying")
        p.el("#ask-cancel").click()
        p.until(lambda: not p.el("#ask").is_displayed(), "the dialog closed")
        p.type_text(open(convoy_path).read())

        # A stale key: the page says so and shows no empty list.
        driver.execute_script("sessionStorage.setItem('zembrel-editor-key', '0'.repeat(32))")
        driver.execute_script("location.reload()")
        p.until(lambda: p.status().startswith("this page's key is stale"), "the stale key")
        assert p.status_class() == "bad"
        assert not p.el("#missions").is_displayed() and p.el("#list-note").is_displayed()
        p.shot("09-stale")
        driver.execute_script("sessionStorage.setItem('zembrel-editor-key', arguments[0])", key)
        driver.execute_script("location.reload()")
        p.until(lambda: p.status() == "ready", "ready again")

        # No missions: the list says where they live and that New starts one.
        assert os.path.samefile(missions_dir, os.path.join(home, "missions")), missions_dir
        for name in os.listdir(os.path.join(home, "missions")):
            os.remove(os.path.join(home, "missions", name))
        driver.execute_script("window.dispatchEvent(new Event('focus'))")
        p.until(lambda: p.el("#list-empty").is_displayed(), "the empty list's note")
        note = p.el("#list-empty").text
        assert missions_dir in note and "New" in note, note
        assert not driver.find_elements(By.CSS_SELECTOR, "#missions li")
        p.shot("10-empty")

        # The close question: unsaved edits, and the games started from the
        # page, which the close leaves running. The page was loaded anew
        # since the run above, so it knows of no game yet.
        shutil.copy(os.path.join(game, "custom", "convoy.json"), convoy_path)
        driver.execute_script("window.dispatchEvent(new Event('focus'))")
        p.until(lambda: driver.find_elements(By.CSS_SELECTOR, "#missions [data-mission='convoy.json']"),
                "the convoy listed again")[0].click()
        p.until(lambda: p.status() == "opened convoy.json", "the convoy opened again")
        saved = p.text()
        edited = saved.replace('"populate": true', '"populate": false')
        running = "a game started from this page may still be running; it keeps running"

        def close_question():
            p.el("#close").click()
            p.until(lambda: p.el("#ask").is_displayed(), "the close question")
            return p.el("#ask-text").text, p.el("#ask-no").is_displayed()

        def put_away():
            p.el("#ask-cancel").click()
            p.until(lambda: not p.el("#ask").is_displayed(), "the question put away")

        p.type_text(edited)
        question, discard = close_question()
        assert "convoy.json has unsaved changes" in question and running not in question and discard, question
        put_away()
        p.type_text(saved)
        p.until(lambda: not driver.execute_script("return window.editorTest.dirty()"), "nothing unsaved")
        pid = flown_to_its_end()
        question, discard = close_question()
        assert running in question and "game %s, fly convoy.json" % pid in question, question
        assert "unsaved" not in question and not discard, question
        p.shot("11-close-game")
        put_away()
        p.type_text(edited)
        p.until(lambda: "\u25cf" in driver.title and "\u25cf" in p.el("#mission-name").text, "the unsaved mark")
        # A step to undo and one to redo when the editor closes.
        p.el("#add-waypoint").click()
        ActionChains(driver).move_to_element_with_offset(p.el("#map"), -30, 40).click().perform()
        p.until(lambda: p.status().startswith("placed WP1 at "), "a waypoint placed")
        p.el("#undo").click()
        # Its check answered too: the map draws the points of that answer.
        p.until(lambda: p.text() == edited and p.el("#redo").is_enabled() and p.checked(),
                "the waypoint undone and checked")

        # The mission as the close leaves it: its text and what the map has.
        def mission():
            return p.text(), sorted((i["kind"], i["path"], i["label"]) for i in p.items())
        kept = mission()

        # A request on its way when the service stops is answered after the
        # close: here a list whose answer ("stopping") is held until then.
        driver.execute_script(
            "const real = window.fetch; window.releaseList = null;"
            "window.fetch = (url, init) => String(url).endsWith('/api/missions')"
            "  ? new Promise(resolve => { window.releaseList = () => resolve(new Response('{\"error\": \"stopping\"}\\n',"
            "      {status: 500, headers: {'Content-Type': 'application/json; charset=utf-8'}})); })"
            "  : real(url, init);")
        driver.execute_script("window.dispatchEvent(new Event('focus'))")
        p.until(lambda: driver.execute_script("return !!window.releaseList"), "the list asked for")

        # Closed from the page with the edits discarded: it says so, and
        # nothing done after (a button, were it enabled again, a key, the
        # held answer, the focus, a map to load or the 3 s poll) asks the
        # service or changes that line, which is then no error.
        question, discard = close_question()
        assert "convoy.json has unsaved changes" in question and running in question and discard, question
        p.el("#ask-no").click()
        p.until(lambda: p.status().startswith("the editor has stopped"), "the editor stopped")
        stopped = True
        try:
            proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            pass
        buttons = ("#new", "#save", "#run-fly", "#run-explore", "#close", "#reload", "#overwrite")
        assert not [b for b in buttons if p.el(b).is_enabled()], "enabled after the close"
        # Nor does anything edit the mission any more, since nothing could
        # keep that work: the text is read-only, the rest disabled.
        palette = driver.find_elements(By.CSS_SELECTOR, "#palette button")
        fields = driver.find_elements(By.CSS_SELECTOR, "#props input, #props select")
        assert palette and fields
        edits = [p.el(c) for c in ("#undo", "#redo", "#close-mission", "#add-waypoint")] + palette + fields
        enabled = [e.get_attribute("outerHTML")[:60] for e in edits if e.is_enabled()]
        assert not enabled, "editing after the close: %r" % enabled
        assert p.el("#text").get_property("readOnly"), "the text takes typing after the close"
        driver.execute_script(
            "window.asked = 0; const real = window.fetch; window.fetch = (...a) => (window.asked++, real(...a));")
        driver.execute_script("window.releaseList()")
        p.el("#new-name").send_keys("after the close")

        def click_enabled(css):
            driver.execute_script("const b = arguments[0]; b.disabled = false; b.click(); b.disabled = true;", p.el(css))
        for b in buttons:
            click_enabled(b)
        p.el("#text").send_keys(Keys.CONTROL, "s")

        # Each way of editing, tried after the close, leaves the mission as
        # it was: the buttons clicked as if enabled, the text and a field
        # typed into as if writable, the palette, the map and its keys.
        @contextlib.contextmanager
        def writable(css):
            el = p.el(css)
            was = driver.execute_script(
                "const e = arguments[0], was = [e.readOnly, e.disabled]; e.readOnly = e.disabled = false; return was;", el)
            yield el
            driver.execute_script("arguments[0].readOnly = arguments[1]; arguments[0].disabled = arguments[2];", el, *was)

        def unchanged(what):
            assert mission() == kept, what + " edited the mission after the close"
        click_enabled("#undo")
        unchanged("Undo")
        click_enabled("#redo")
        unchanged("Redo")
        for what, keys in (("Ctrl+Z", (Keys.CONTROL, "z")), ("Ctrl+Y", (Keys.CONTROL, "y")),
                           ("Ctrl+Shift+Z", (Keys.CONTROL, Keys.SHIFT, "z"))):
            p.el("#map").send_keys(*keys)
            unchanged(what)
        for tool in ("#palette [data-type='SAM battery']", "#add-waypoint"):
            click_enabled(tool)
            ActionChains(driver).move_to_element_with_offset(p.el("#map"), 30, 40).click().perform()
            unchanged("a map click after " + tool)
        # The bridge stands alone (the SAM site's radar is a pixel from it).
        bridge = p.item("objects[8]")
        drag_by_driver(int(bridge["x"]), int(bridge["y"]))
        unchanged("a drag")
        # The drag's press selected it, which the close leaves alone.
        assert driver.execute_script("return window.editorTest.selection()") == "objects[8]"
        with writable("#prop-heading") as heading:
            heading.send_keys(Keys.CONTROL, "a")
            heading.send_keys("123", Keys.TAB)
        unchanged("the heading field")
        for what, keys in (("Alt+Left", (Keys.ALT, Keys.ARROW_LEFT)), ("Delete", (Keys.DELETE,))):
            p.el("#map").send_keys(*keys)
            unchanged(what)
        # Typed last: on a page that took it, the text would be no JSON, and
        # no edit of the map or the panel would be made after it.
        p.el("#text").send_keys(Keys.END, " more")
        unchanged("typing in the text")
        with writable("#text") as text:
            text.send_keys(Keys.END, " more")
        unchanged("typing in the text made writable")
        click_enabled("#close-mission")
        unchanged("Close mission")
        # Text put in by script, of a year whose map the page has not loaded
        # since its reload: it neither edits nor asks for that map.
        p.type_text(p.text().replace('"year": 1993', '"year": 1992'))
        p.el("#text").send_keys(Keys.END, " ")
        p.el("#map").send_keys(Keys.CONTROL, "z")
        asked = driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.dispatchEvent(new Event('focus'));"
            # Timers run in the order they fall due, so a poll due within
            # 3 s runs before this one, however slow the machine.
            "setTimeout(() => done(window.asked), 3500);")
        assert asked == 0, "%d requests after the close" % asked
        unchanged("the text's input of another year")
        assert p.status().startswith("the editor has stopped") and p.status_class() == "ok", p.status()
        assert p.el("#list-note").text.startswith("the editor has stopped")
        assert "\u25cf" not in p.el("#mission-name").text, p.el("#mission-name").text
        assert "\u25cf" not in driver.title, driver.title
        assert not driver.execute_script(unload), "a reload asks after the close"
        p.shot("12-stopped")

        assert key not in driver.execute_script("return location.href"), "the key came back into the address"
        assert driver.execute_script("return Editor.violations.length") == 0, "the page's policy blocked something"
        # The answers the page expects (conflicts, the stale key, the
        # stopped service) are not errors; nothing else may fail.
        def expected(e):
            m = e["message"]
            # A poll already on its way when the service stops may fail.
            return e.get("source") == "network" and (
                ("/api/missions/convoy.json" in m and "status of 409" in m) or "status of 401" in m or
                ("/README" in m and "status of 404" in m) or ("/api/run" in m and "status of 422" in m) or
                (("/api/info" in m or "/api/games" in m) and ("net::ERR_" in m or "status of 500" in m)))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE" and not expected(e)]
        assert not errors, "errors in the browser's log: %r" % errors
    finally:
        driver.quit()
        if not stopped:
            proc.terminate()
        try:
            out, err = proc.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
        shutil.rmtree(work, ignore_errors=True)
    if proc.returncode != 0:
        raise SystemExit("the editor ended with %d:\n%s" % (proc.returncode, err))
    if "mission editor: stopped" not in out:
        raise SystemExit("the editor did not say it stopped:\n" + out)
    # The game's messages still reach the editor's standard error.
    if "cannot open game archives in '%s'" % game not in err:
        raise SystemExit("the failed game's message was not passed on:\n" + err)
    # Every game the service started is one the page said it started.
    if re.findall(r"mission editor: game (\d+) started: ", out) != started:
        raise SystemExit("the games started are not those the page said: %r\n%s" % (started, out))
    print("editor page: ok")


if __name__ == "__main__":
    main()

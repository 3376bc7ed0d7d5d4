#!/usr/bin/env python3
"""The mission editor's page in headless Chromium against the real program.

Opens the synthetic convoy.json and checks the page's hooks (documented in
tools/mission-editor/README): every object is on the map; a palette
placement adds one object of that type to the text; a drag moves an object
in the text; undo and redo restore the text byte for byte; a reload with
unsaved edits raises the confirm; a bad heading gives one problem whose
click selects the object; at 800 px the page fits its width. Then the older
round: validation as one types, save, a conflict with the file on disk
(overwrite and reload), a new mission (and one whose name exists), a run, a
key gone stale, close. Fails on any error in the browser's log, a blocked
resource of the page's policy, or the session key left in the address.
Writes a screenshot of each state into ZR_EDITOR_SHOTS when that is set.

usage: editor_page.py ZEMBREL ZR44_SYNTH
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 45  # seconds any one step may take


def start_editor(zembrel, game, home):
    env = dict(os.environ, LANTHORP_DATA=home)
    proc = subprocess.Popen(
        [zembrel, "--data", game, "--mission-editor", "--no-open", "--editor-port", "0", "--headless"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    # readline blocks until the banner's line or the end of the output.
    while True:
        line = proc.stdout.readline()
        if not line:
            break
        if "Mission editor: " in line:
            return proc, line.split("Mission editor: ", 1)[1].strip()
    proc.kill()
    raise SystemExit("the editor printed no address: " + proc.stderr.read())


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
        return [li.text for li in self.d.find_elements(By.CSS_SELECTOR, "#problems li")]

    def checked(self):
        return self.el("#check-note").text not in ("", "(checking\u2026)")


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

    proc, address = start_editor(zembrel, game, home)
    key = address.split("key=", 1)[1]
    driver = browser(os.path.join(work, "profile"))
    p = Page(driver, shots)
    stopped = False
    try:
        driver.get(address)
        p.until(lambda: p.status() == "ready", "the page is ready")
        assert p.status_class() == "ok"
        assert key not in driver.execute_script("return location.href"), "the key stays in the address"
        assert driver.execute_script("return sessionStorage.getItem('zembrel-editor-key')") == key
        p.shot("01-ready")
        # The folder's README is not one of the page's files.
        assert driver.execute_script("return fetch('/README').then(r => r.status)") == 404

        # Open the convoy from the keyboard: Tab reaches the list entry.
        entry = p.until(lambda: driver.find_elements(By.CSS_SELECTOR, "#missions [data-mission='convoy.json']"),
                        "the convoy in the list")[0]
        entry.send_keys(Keys.ENTER)
        p.until(lambda: p.status() == "opened convoy.json", "the convoy opens")
        p.until(lambda: p.el("#check-note").text.startswith("(none"), "the convoy checked valid")
        original = p.text()
        assert original == open(convoy_path).read()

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

        # A palette placement adds one object of that type to the text.
        driver.find_element(By.CSS_SELECTOR, "#palette [data-type='SAM battery']").click()
        ActionChains(driver).move_to_element_with_offset(p.el("#map"), 30, 40).click().perform()
        p.until(lambda: p.text().count('"SAM battery"') == 1, "the placed object in the text")
        placed = json.loads(p.text())["objects"]
        assert len(placed) == len(convoy["objects"]) + 1 and placed[-1]["type"] == "SAM battery", placed[-1]
        assert driver.execute_script("return window.editorTest.selection()") == "objects[10]"
        assert "\u25cf" in p.el("#mission-name").text, "no unsaved-changes mark"
        assert "\u25cf" in p.el("#missions [data-mission='convoy.json']").text
        p.until(lambda: "objects[10]" in [i["path"] for i in p.items()], "the new object drawn")
        p.shot("03-placed")

        # A drag moves the SAM site (x and z) in the text.
        before_drag = p.text()
        sam = next(i for i in p.items() if i["path"] == "objects[4]")
        ActionChains(driver).move_by_offset(0, 0).perform()
        actions = ActionChains(driver)
        actions.w3c_actions.pointer_action.move_to_location(int(sam["x"]), int(sam["y"]))
        actions.w3c_actions.pointer_action.pointer_down()
        actions.w3c_actions.pointer_action.move_to_location(int(sam["x"]) + 40, int(sam["y"]) + 25)
        actions.w3c_actions.pointer_action.move_to_location(int(sam["x"]) + 80, int(sam["y"]) + 50)
        actions.w3c_actions.pointer_action.pointer_up()
        actions.perform()
        p.until(lambda: json.loads(p.text())["objects"][4]["x"] > 184000, "the dragged x in the text")
        moved = json.loads(p.text())["objects"][4]
        assert moved["z"] < 54000, moved
        changed = [a for a, b in zip(before_drag.split("\n"), p.text().split("\n")) if a != b]
        assert len(changed) == 1 and '"id": "sam"' in changed[0], changed
        p.shot("04-dragged")

        # Undo twice gives back the file byte for byte; redo the same way.
        after_edits = p.text()
        p.el("#undo").click()
        p.until(lambda: p.text() == before_drag, "undo of the drag")
        p.el("#map").send_keys(Keys.CONTROL, "z")
        p.until(lambda: p.text() == original, "undo of the placement")
        assert p.text() == original
        p.el("#redo").click()
        p.until(lambda: p.text() == before_drag, "redo of the placement")
        p.el("#map").send_keys(Keys.CONTROL, "y")
        p.until(lambda: p.text() == after_edits, "redo of the drag")

        # A reload with unsaved edits raises the browser's confirm: the page
        # cancels beforeunload (headless Chromium does not show the dialog
        # itself, so the event is sent as the browser sends it).
        unload = ("const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e);"
                  "return e.defaultPrevented;")
        assert driver.execute_script(unload), "a reload would drop the edits without a word"

        # Back to the file; then a bad heading gives one problem, with its
        # line, whose click selects the object and puts the cursor there.
        p.type_text(original)
        p.until(lambda: p.checked() and not p.problems(), "valid again")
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
        p.until(lambda: driver.execute_script(
            "const c = document.getElementById('map'); const g = c.getContext('2d');"
            "const d = g.getImageData(0, 0, c.width, c.height).data; let n = 0;"
            "for (let i = 0; i < d.length; i += 4) if (d[i] < 120) n++; return n > 50;"), "the map drawn")
        assert p.el("#year").get_property("value") == "1993"

        # Unsaved edits and another mission: the page asks first.
        p.type_text(p.text().replace('"populate": true', '"populate": false'))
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
        p.el("#save").click()
        p.until(lambda: p.status().startswith("saved first try.json"), "the new mission saved")
        p.until(lambda: driver.find_elements(By.CSS_SELECTOR, "#missions [data-mission='first try.json']"), "listed")

        # Fly the convoy: the program starts itself; the page says what the API said.
        driver.find_element(By.CSS_SELECTOR, "#missions [data-mission='convoy.json']").click()
        p.until(lambda: p.status() == "opened convoy.json", "the convoy again")
        p.el("#run-fly").click()
        p.until(lambda: p.status().startswith("game ") and p.status().endswith(" started (fly convoy.json)"), "the run")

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

        p.el("#close").click()
        p.until(lambda: p.status().startswith("the editor has stopped"), "the editor stopped")
        stopped = True
        try:
            proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            pass
        p.until(lambda: p.status().startswith("the editor service does not answer"), "a stopped service noticed")
        p.shot("10-stopped")

        assert key not in driver.execute_script("return location.href"), "the key came back into the address"
        assert driver.execute_script("return Editor.violations.length") == 0, "the page's policy blocked something"
        # The answers the page expects (conflicts, the stale key, the
        # stopped service) are not errors; nothing else may fail.
        def expected(e):
            m = e["message"]
            return e.get("source") == "network" and (
                ("/api/missions/convoy.json" in m and "status of 409" in m) or "status of 401" in m or
                ("/README" in m and "status of 404" in m) or ("/api/info" in m and "net::ERR_" in m) or
                "ERR_CONNECTION_REFUSED" in m or "Failed to fetch" in m)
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
    print("editor page: ok")


if __name__ == "__main__":
    main()

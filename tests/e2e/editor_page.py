#!/usr/bin/env python3
"""The mission editor's page in headless Chromium against the real program:
list, open, edit with validation as one types, save, a conflict with the
file on disk (overwrite and reload), a new mission, a run, the map, close.
Fails on any error in the browser's log, a blocked resource of the page's
policy, or the session key left in the page's address.

usage: editor_page.py ZEMBREL ZR44_SYNTH
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 60  # seconds any one step may take (a busy machine is slow, never this slow)


def start_editor(zembrel, game, home):
    env = dict(os.environ, LANTHORP_DATA=home)
    proc = subprocess.Popen(
        [zembrel, "--data", game, "--mission-editor", "--no-open", "--editor-port", "0", "--headless"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    deadline = time.time() + WAIT
    while time.time() < deadline:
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
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(executable_path=driver), options=options)


def main():
    zembrel, synth = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="zembrel-page-")
    game, home = os.path.join(work, "game"), os.path.join(work, "home")
    subprocess.run([synth, game], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(home, "missions"))
    convoy_path = os.path.join(home, "missions", "convoy.json")
    shutil.copy(os.path.join(game, "custom", "convoy.json"), convoy_path)
    with open(os.path.join(home, "settings.ini"), "w"):
        pass

    proc, address = start_editor(zembrel, game, home)
    key = address.split("key=", 1)[1]
    driver = browser(os.path.join(work, "profile"))
    wait = WebDriverWait(driver, WAIT)
    status = lambda: driver.find_element(By.ID, "status").text
    messages = lambda: driver.find_element(By.ID, "messages").text
    try:
        driver.get(address)
        wait.until(lambda d: status() == "ready")
        assert key not in driver.execute_script("return location.href"), "the key stays in the address"
        assert driver.execute_script("return sessionStorage.getItem('zembrel-editor-key')") == key

        # Open the convoy: a valid mission.
        wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, "#missions li[data-name='convoy.json']"))).click()
        wait.until(lambda d: status() == "opened convoy.json")
        text = driver.find_element(By.ID, "text")
        wait.until(lambda d: messages() == "valid")
        original = text.get_property("value")

        # Validation as one types: a year the game has no world for.
        edit = lambda value: driver.execute_script(
            "const t = arguments[0]; t.value = arguments[1]; t.dispatchEvent(new Event('input'));", text, value)
        edit(original.replace('"year": 1993', '"year": 1994'))
        wait.until(lambda d: "mission.year" in messages())
        edit(original.replace('"Convoy to Vessa"', '"Convoy to the river"'))
        wait.until(lambda d: messages() == "valid")
        driver.find_element(By.ID, "save").click()
        wait.until(lambda d: status() == "saved convoy.json")
        assert "Convoy to the river" in open(convoy_path).read()

        # Changed on disk meanwhile: overwrite it, then reload it.
        with open(convoy_path, "a") as f:
            f.write("\n")
        driver.find_element(By.ID, "save").click()
        wait.until(EC.visibility_of_element_located((By.ID, "conflict")))
        assert "the file changed on disk" in driver.find_element(By.ID, "conflict-text").text
        driver.find_element(By.ID, "overwrite").click()
        wait.until(lambda d: status() == "saved convoy.json")
        with open(convoy_path, "a") as f:
            f.write(" ")
        driver.find_element(By.ID, "save").click()
        wait.until(EC.visibility_of_element_located((By.ID, "conflict")))
        driver.find_element(By.ID, "reload").click()
        wait.until(lambda d: text.get_property("value") == open(convoy_path).read())

        # The map of the mission's year: its places are drawn.
        wait.until(lambda d: driver.execute_script(
            "const c = document.getElementById('map').getContext('2d');"
            "const p = c.getImageData(0, 0, 480, 480).data;"
            "for (let i = 3; i < p.length; i += 4) if (p[i]) return true; return false;"))
        assert driver.find_element(By.ID, "year").get_property("value") == "1993"

        # A new mission, saved as one that must not exist yet.
        driver.find_element(By.ID, "new-name").send_keys("first try")
        driver.find_element(By.ID, "new").click()
        wait.until(lambda d: status().startswith("new mission first try.json"))
        driver.find_element(By.ID, "save").click()
        wait.until(lambda d: status().startswith("saved first try.json"))
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#missions li[data-name='first try.json']")))

        # Fly the convoy: the program starts itself.
        driver.find_element(By.CSS_SELECTOR, "#missions li[data-name='convoy.json']").click()
        wait.until(lambda d: status() == "opened convoy.json")
        driver.find_element(By.ID, "run-fly").click()
        wait.until(lambda d: status().startswith("flying convoy.json (game "))

        driver.find_element(By.ID, "close-mission").click()
        wait.until(EC.invisibility_of_element_located((By.ID, "edit-pane")))
        driver.find_element(By.ID, "close").click()
        wait.until(lambda d: status().startswith("the editor has stopped"))

        assert key not in driver.execute_script("return location.href"), "the key came back into the address"
        assert driver.execute_script("return Editor.violations.length") == 0, "the page's policy blocked something"
        # The two conflicts above are answers the page expects; nothing else may fail.
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE" and not (
            e.get("source") == "network" and "/api/missions/convoy.json" in e["message"] and "status of 409" in e["message"])]
        assert not errors, "errors in the browser's log: %r" % errors
    finally:
        driver.quit()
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

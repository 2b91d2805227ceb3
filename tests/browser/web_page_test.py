#!/usr/bin/python3
"""The browser's way in, in a real browser: headless Chromium driven by
Selenium loads the page from `sandreavers serve --web`, logs in in the
terminal, reaches the main menu (read from the terminal's own buffer),
fights a battle to its end and sees the page say the call has ended.
With --tls the server speaks HTTPS itself, with a certificate made here.

Usage: web_page_test.py SANDREAVERS DATA_DIR SCREENSHOT.png [--tls]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

GUARD = 30  # seconds any one screen may take


def tls_options(game):
    """A self-signed certificate and its key (owner-only), as serve's options."""
    certificate, key = os.path.join(game, "web.crt"), os.path.join(game, "web.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-keyout", key, "-out", certificate],
                   check=True, capture_output=True)
    os.chmod(key, 0o600)
    return ["--web-cert", certificate, "--web-key", key]


def start_server(binary, game, tls):
    log = os.path.join(game, "server.log")
    server = subprocess.Popen([binary, "serve", "--web", "0", "--data-dir", game, "--log", log]
                              + (tls_options(game) if tls else []))
    deadline = time.time() + GUARD
    while time.time() < deadline:
        text = open(log).read() if os.path.exists(log) else ""
        found = re.search(r"web on 127\.0\.0\.1:([0-9]+)", text)
        if found:
            return server, int(found.group(1))
        time.sleep(0.05)
    server.kill()
    sys.exit("the server did not start: " + text)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.accept_insecure_certs = True  # the certificate of --tls is the test's own
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1000,760"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def screen(driver):
    return driver.execute_script(
        "const b = window.sandreaversTerminal.buffer.active; const rows = [];"
        "for (let i = 0; i < b.length; i++) rows.push(b.getLine(i).translateToString(true));"
        "return rows.join('\\n');")


def wait_for(driver, text, guard=GUARD):
    deadline = time.time() + guard
    while time.time() < deadline:
        if text in screen(driver):
            return True
        time.sleep(0.05)
    return False


def expect(condition, what, driver):
    if not condition:
        raise AssertionError(what + "; the screen:\n" + screen(driver))


def main():
    binary, data, screenshot = sys.argv[1:4]
    tls = sys.argv[4:] == ["--tls"]
    game = tempfile.mkdtemp(prefix="sandreavers-browser-")
    profile = tempfile.mkdtemp(prefix="sandreavers-chromium-")
    for name in os.listdir(data):
        shutil.copy(os.path.join(data, name), game)
    server, port = start_server(binary, game, tls)
    driver = None
    try:
        driver = browser(profile)
        driver.get("%s://127.0.0.1:%d/" % ("https" if tls else "http", port))
        keys = driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")

        def type_keys(text):
            keys.send_keys(text)

        expect(wait_for(driver, "What is your name, warrior?"), "no login prompt", driver)
        type_keys("browser" + Keys.ENTER)
        expect(wait_for(driver, "Choose a password"), "no password asked", driver)
        type_keys("Sesame-0pen" + Keys.ENTER)
        expect(wait_for(driver, "Once more"), "no second asking", driver)
        type_keys("Sesame-0pen" + Keys.ENTER)
        for shows, answer in [("(Y/N)", "y"), ("instructions (Y/N)", "n"), ("Welcome", " ")]:
            expect(wait_for(driver, shows), "no " + shows, driver)
            type_keys(answer)
        expect(wait_for(driver, "uit to BBS"), "no main menu", driver)
        expect("Sesame" not in screen(driver), "the password shown", driver)
        time.sleep(0.5)  # the screen drawn whole before its picture
        driver.save_screenshot(screenshot)

        type_keys("f")
        expect(wait_for(driver, "<ENTER>"), "no battle", driver)
        deadline = time.time() + 120
        while "DEFEATED" not in screen(driver) and time.time() < deadline:
            type_keys(Keys.ENTER)
            time.sleep(0.05)
        expect("DEFEATED" in screen(driver), "the battle never ended", driver)
        type_keys(" ")
        status = driver.find_element(By.ID, "status")
        deadline = time.time() + GUARD
        while status.text != "The call has ended." and time.time() < deadline:
            time.sleep(0.05)
        expect(status.text == "The call has ended.", "the page says " + repr(status.text), driver)
        saved = open(os.path.join(game, "GAME.DAT"), "rb").read()
        expect(b"[direct]Browser" in saved, "the warrior not saved", driver)
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=20)
        shutil.rmtree(game, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    print("the browser played a call" + (" over TLS" if tls else ""))


if __name__ == "__main__":
    main()

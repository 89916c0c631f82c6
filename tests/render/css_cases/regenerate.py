#!/usr/bin/env python3
"""Writes NAME.txt beside each NAME.html here: the text a browser shows of the page.

Run by hand after adding or changing a case (CI never needs a browser):
    apt-get install -y chromium
    tests/render/css_cases/regenerate.py [NAME.html ...]

Each page is set as the innerHTML of the body of a blank document without a
doctype, in a 1280x1024 window, and the body's outerText is read: the text the
renderer stands in for. The .txt holds it with LF line ends and one final LF.
"""
import glob, html, json, os, re, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WRAPPER = """<HTML><BODY><div></div><script>
  document.body.innerHTML = %s;
  const text = document.body.outerText;
  document.body.innerHTML = '<pre id="result"></pre>';
  document.getElementById('result').textContent = JSON.stringify(text);
</script></BODY></HTML>"""


def browser_text(page):
    with tempfile.TemporaryDirectory() as profile:
        wrapper = os.path.join(profile, "page.html")
        with open(wrapper, "w", encoding="utf-8") as out:
            out.write(WRAPPER % json.dumps(page))
        dom = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--no-first-run", "--user-data-dir=" + profile, "--window-size=1280,1024",
             "--dump-dom", "file://" + wrapper],
            capture_output=True, check=True, timeout=120).stdout.decode("utf-8")
    found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    return json.loads(html.unescape(found.group(1)))


def main():
    pages = sys.argv[1:] or sorted(glob.glob(os.path.join(HERE, "*.html")))
    for path in pages:
        with open(path, encoding="utf-8") as page:
            text = browser_text(page.read())
        with open(os.path.splitext(path)[0] + ".txt", "w", encoding="utf-8", newline="\n") as out:
            out.write(text + "\n")
        print(os.path.basename(path))


if __name__ == "__main__":
    main()

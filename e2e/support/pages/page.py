"""What every page object stands on."""

import json


def js(value):
    """value as a JavaScript literal."""
    return json.dumps(value, ensure_ascii=False)


def button(label, within=""):
    """A button by its visible text, inside what the XPath within names (anywhere without it)."""
    return f"{within}//button[normalize-space()={js(label)}]"


def either(*texts):
    """An XPath test that the node's text is one of texts."""
    return " or ".join(f"normalize-space()={js(t)}" for t in texts)


class Page:
    def __init__(self, korvel):
        self.korvel = korvel

    @property
    def session(self):
        return self.korvel.session

    def run(self, script, *args):
        return self.session.run(script, *args)

    def wait_for(self, script, timeout=60):
        return self.session.wait_for(script, timeout)

    def exists(self, css):
        return self.run(f"return !!document.querySelector({js(css)})")

    def wait_for_element(self, css, timeout=60):
        self.wait_for(f"return !!document.querySelector({js(css)})", timeout)

    def wait_gone(self, css, timeout=60):
        self.wait_for(f"return !document.querySelector({js(css)})", timeout)

    def text_of(self, css):
        """The element's innerText; None when there is none."""
        return self.run(f"const e = document.querySelector({js(css)}); return e ? e.innerText : null")

    def show(self, xpath):
        """Scrolls the element into the middle of its scrolling box, as a user scrolls to it."""
        self.run("document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
                 ".scrollIntoView({block: 'center'})", xpath)

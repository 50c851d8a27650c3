"""Keys and pointer presses sent through WebDriver's input actions, as a
person's keyboard and mouse would send them to the real application."""

ALT = "\ue00a"
CTRL = "\ue009"
SHIFT = "\ue008"
ENTER = "\ue007"
DELETE = "\ue017"
LEFT = "\ue012"
UP = "\ue013"
RIGHT = "\ue014"
DOWN = "\ue015"


def keys(session, *steps):
    """Each step is a text whose characters are pressed and released one by
    one, or ("down" | "up", key)."""
    actions = []
    for step in steps:
        if isinstance(step, tuple):
            actions.append({"type": "key" + step[0].capitalize(), "value": step[1]})
        else:
            for ch in step:
                actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
    session.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
    session.cmd("DELETE", "/actions")


def chord(session, modifiers, key):
    keys(session, *[("down", m) for m in modifiers], ("down", key), ("up", key), *[("up", m) for m in reversed(modifiers)])


def pointer(session, x, y, presses, button=0, modifiers=()):
    """Moves the mouse to (x, y) in the viewport and presses it: "click",
    "double" or "press" (the button goes down and stays down until the
    actions are released), with the modifier keys held throughout."""
    steps = [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"}]
    ups = {"click": 1, "double": 2, "press": 0}[presses]
    for _ in range(max(1, ups)):
        steps.append({"type": "pointerDown", "button": button})
        if ups:
            steps.append({"type": "pointerUp", "button": button})
    held = list(modifiers)
    pause = {"type": "pause"}
    sources = [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                "actions": [pause] * len(held) + steps + [pause] * len(held)}]
    if held:
        sources.append({"type": "key", "id": "keyboard",
                        "actions": [{"type": "keyDown", "value": m} for m in held] + [pause] * len(steps) +
                        [{"type": "keyUp", "value": m} for m in reversed(held)]})
    session.cmd("POST", "/actions", {"actions": sources})
    if presses != "press":
        session.cmd("DELETE", "/actions")


def click_at(session, x, y):
    pointer(session, x, y, "click")

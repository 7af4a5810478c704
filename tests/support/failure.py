"""How a step of a desktop test or a benchmark fails: the harness's modules
raise Failure, and desktop.run reports it as the test's failure."""


class Failure(Exception):
    """A step or a wait of the test that did not come true."""


def check(condition, message):
    if not condition:
        raise Failure(message)

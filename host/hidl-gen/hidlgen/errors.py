"""The one error type of the generator: a message tied to a place in a .hal file."""


class HalError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")
        self.path = path
        self.line = line
        self.message = message

"""The components the server answers for. Each module declares its message classes as tables of
(tag, name, kind, default) and one Component with its command table; a handler is an async
function (server, connection, request) that returns the response message, returns None for a
reply without payload, or raises errors.ServiceError for an error reply.

A new component is a new module here, listed in MODULES."""

from errors import ServiceError  # noqa: F401  (handlers import it from here too)


class Command:
    __slots__ = ('id', 'name', 'request', 'response', 'error', 'handler')

    def __init__(self, id, name, request=None, response=None, error=None):
        self.id, self.name, self.request, self.response, self.error = id, name, request, response, error
        self.handler = None


class Component:
    def __init__(self, id, name, commands, notifications=(), errors=()):
        self.id = id
        self.name = name
        self.commands = {c.id: c for c in commands}
        self.notifications = dict(notifications)
        self.errors = dict(errors)

    def handler(self, command_id):
        """Decorator that installs the handler of a command of the table."""
        def install(fn):
            self.commands[command_id].handler = fn
            return fn
        return install

    def command_name(self, command_id):
        command = self.commands.get(command_id)
        return command.name if command else ''


MODULES = ('association', 'authentication', 'gamemanager', 'gamereporting', 'locker', 'messaging', 'petitions', 'playgroups', 'redirector', 'usersessions', 'util', 'vantix')


def load():
    """{component id: Component} of every module."""
    import importlib
    found = {}
    for name in MODULES:
        component = importlib.import_module('components.' + name).COMPONENT
        if component.id in found:
            raise ValueError('component %d declared twice' % component.id)
        found[component.id] = component
    return found

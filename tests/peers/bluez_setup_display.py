'''BlueZ mock with displays in setup mode.

The python-dbusmock bluez5 template, plus org.bluez.Mock.AddSetupDisplay: a
device that advertises the setup service and, once connected, offers its GATT
objects: info and networks (read), credentials (write, reassembled here) and
status (notify, with its 0x2902 descriptor). What the device received can be
read back from its org.lumasong.TestDisplay properties.

Behaviours: "join" answers a complete message with "connecting" and then
"connected"; "fail" with "connecting" and then "failed"; "drop" loses the link
at the second piece of a message; "refuse" fails every Connect; "manual"
answers nothing (the test sends statuses with SendStatus); "hostile" joins like
"join", but its firmware version, network names and status texts carry
terminal escape sequences (give it such a name too).
'''

import json

import dbus
from gi.repository import GLib

from dbusmock import mockobject
from dbusmock.templates import bluez5
# The template's module-level names: bus name, object manager flag and its
# D-Bus methods, which the mock picks up from this module.
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

GATT_SERVICE_IFACE = 'org.bluez.GattService1'
GATT_CHAR_IFACE = 'org.bluez.GattCharacteristic1'
GATT_DESC_IFACE = 'org.bluez.GattDescriptor1'
TEST_IFACE = 'org.lumasong.TestDisplay'

SETUP_SERVICE = '7a1f0001-5c3e-4f6b-9a40-6c756d61736f'
INFO = '7a1f0002-5c3e-4f6b-9a40-6c756d61736f'
NETWORKS = '7a1f0003-5c3e-4f6b-9a40-6c756d61736f'
CREDENTIALS = '7a1f0004-5c3e-4f6b-9a40-6c756d61736f'
STATUS = '7a1f0005-5c3e-4f6b-9a40-6c756d61736f'
CLIENT_CONFIG = '00002902-0000-1000-8000-00805f9b34fb'


def load(mock, parameters):
    bluez5.load(mock, parameters)


def _bytes(data):
    return dbus.Array([dbus.Byte(b) for b in data], signature='y', variant_level=1)


def _changed(obj, interface, properties):
    for key, value in properties.items():
        obj.props[interface][key] = value
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [interface, properties, []])


def _set_link(device, up):
    device.connected = up
    _changed(device, bluez5.DEVICE_IFACE, {
        'Connected': dbus.Boolean(up, variant_level=1),
        'ServicesResolved': dbus.Boolean(up, variant_level=1),
    })


def _notify(device, status):
    char = mockobject.objects[device.status_path]
    if not char.props[GATT_CHAR_IFACE]['Notifying'] or not device.connected:
        return
    _changed(char, GATT_CHAR_IFACE, {'Value': _bytes(json.dumps(status).encode())})


def _connect(device):
    if device.behaviour == 'refuse':
        raise dbus.exceptions.DBusException('le-connection-abort-by-local', name='org.bluez.Error.Failed')
    if device.connected:
        raise dbus.exceptions.DBusException('Already Connected', name='org.bluez.Error.AlreadyConnected')
    _set_link(device, True)


def _disconnect(device):
    if not device.connected:
        raise dbus.exceptions.DBusException('Not Connected', name='org.bluez.Error.NotConnected')
    _set_link(device, False)


def _answer(device, message):
    text = message.decode('utf-8', 'replace')
    device.props[TEST_IFACE]['Received'] = dbus.String(text, variant_level=1)
    try:
        network = json.loads(text)['ssid']
    except (ValueError, KeyError, TypeError):
        return
    steps = [{'state': 'connecting', 'msg': network + ' (channel 6)'}]
    if device.behaviour == 'join':
        steps.append({'state': 'connected', 'name': 'kitchen', 'ip': '192.168.1.40'})
    elif device.behaviour == 'hostile':
        steps = [{'state': 'connecting', 'msg': network + ' \x1b[31m(channel 6)\x07'},
                 {'state': 'connected', 'name': 'kitchen\x1b]0;pwned\x07\x1b[2J', 'ip': '192.168.1.40\x1b[1A'}]
    elif device.behaviour == 'fail':
        steps.append({'state': 'failed', 'msg': 'Wrong password.'})
    else:
        return

    def next_step():
        _notify(device, steps.pop(0))
        return bool(steps)
    # After the write's reply has gone out, one status per turn of the loop.
    GLib.idle_add(next_step)


def _char_object(device, path, uuid, flags, methods):
    device.AddObject(path, GATT_CHAR_IFACE, {
        'UUID': dbus.String(uuid, variant_level=1),
        'Service': dbus.ObjectPath(device.service_path, variant_level=1),
        'Value': _bytes(b''),
        'Notifying': dbus.Boolean(False, variant_level=1),
        'Flags': dbus.Array(flags, signature='s', variant_level=1),
        'MTU': dbus.UInt16(device.mtu, variant_level=1),
    }, methods)
    return mockobject.objects[path]


def _add_gatt(device):
    base = device.path
    device.service_path = base + '/service0010'
    device.AddObject(device.service_path, GATT_SERVICE_IFACE, {
        'UUID': dbus.String(SETUP_SERVICE, variant_level=1),
        'Primary': dbus.Boolean(True, variant_level=1),
        'Device': dbus.ObjectPath(base, variant_level=1),
        'Includes': dbus.Array([], signature='o', variant_level=1),
    }, [])

    info = json.dumps({'name': device.display_name, 'fw': '1.3.0'}).encode()
    networks = json.dumps([{'s': 'Home', 'r': -48, 'l': 1}, {'s': 'Cafe', 'r': -71, 'l': 0}]).encode()
    if device.behaviour == 'hostile':
        info = json.dumps({'name': device.display_name, 'fw': '1.3.0\x1b[2J\x07'}).encode()
        networks = json.dumps([{'s': 'Home\x1b]0;pwned\x07', 'r': -48, 'l': 1}]).encode()
    _char_object(device, device.service_path + '/char0011', INFO, ['read'],
                 [('ReadValue', 'a{sv}', 'ay', lambda _self, _options: _bytes(info))])
    _char_object(device, device.service_path + '/char0013', NETWORKS, ['read'],
                 [('ReadValue', 'a{sv}', 'ay', lambda _self, _options: _bytes(networks))])

    def write_credentials(_char, value, _options):
        if not device.connected:
            raise dbus.exceptions.DBusException('Not connected', name='org.bluez.Error.Failed')
        piece = bytes(value)
        device.pieces.append(len(piece))
        device.props[TEST_IFACE]['Pieces'] = dbus.Array(device.pieces, signature='i', variant_level=1)
        if device.behaviour == 'drop' and len(device.pieces) == 2:
            _set_link(device, False)
            raise dbus.exceptions.DBusException('Not connected', name='org.bluez.Error.Failed')
        device.received += piece
        if device.received.endswith(b'\n'):
            message, device.received = device.received, b''
            _answer(device, message)
    _char_object(device, device.service_path + '/char0015', CREDENTIALS, ['write'],
                 [('WriteValue', 'aya{sv}', '', write_credentials)])

    def start_notify(char):
        _changed(char, GATT_CHAR_IFACE, {'Notifying': dbus.Boolean(True, variant_level=1)})

    def stop_notify(char):
        _changed(char, GATT_CHAR_IFACE, {'Notifying': dbus.Boolean(False, variant_level=1)})
    device.status_path = device.service_path + '/char0017'
    _char_object(device, device.status_path, STATUS, ['notify'],
                 [('StartNotify', '', '', start_notify), ('StopNotify', '', '', stop_notify)])
    device.AddObject(device.status_path + '/desc0018', GATT_DESC_IFACE, {
        'UUID': dbus.String(CLIENT_CONFIG, variant_level=1),
        'Characteristic': dbus.ObjectPath(device.status_path, variant_level=1),
        'Value': _bytes(b''),
    }, [('ReadValue', 'a{sv}', 'ay', lambda _self, _options: _bytes(b'\x00\x00')),
        ('WriteValue', 'aya{sv}', '', '')])


def _device_of(address):
    for obj in mockobject.objects.values():
        if getattr(obj, 'display_name', None) is not None and obj.address == address.upper():
            return obj
    raise dbus.exceptions.DBusException(f'No display {address}', name=bluez5.BLUEZ_MOCK_IFACE + '.NoSuchDevice')


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='sssnsq', out_signature='s')
def AddSetupDisplay(self, adapter_name, address, name, rssi, behaviour, mtu):
    '''Adds a display in setup mode; returns its object path.'''
    adapter_path = '/org/bluez/' + adapter_name
    path = adapter_path + '/dev_' + address.upper().replace(':', '_')
    properties = {
        'Address': dbus.String(address.upper(), variant_level=1),
        'AddressType': dbus.String('public', variant_level=1),
        'Name': dbus.String(name, variant_level=1),
        'Alias': dbus.String(name or address.upper().replace(':', '-'), variant_level=1),
        'Class': dbus.UInt32(0, variant_level=1),
        'Appearance': dbus.UInt16(0, variant_level=1),
        'UUIDs': dbus.Array([SETUP_SERVICE], signature='s', variant_level=1),
        'Paired': dbus.Boolean(False, variant_level=1),
        'Connected': dbus.Boolean(False, variant_level=1),
        'Trusted': dbus.Boolean(False, variant_level=1),
        'Blocked': dbus.Boolean(False, variant_level=1),
        'Adapter': dbus.ObjectPath(adapter_path, variant_level=1),
        'LegacyPairing': dbus.Boolean(False, variant_level=1),
        'RSSI': dbus.Int16(rssi, variant_level=1),
        'ManufacturerData': dbus.Dictionary({}, signature='qv', variant_level=1),
        'ServiceData': dbus.Dictionary({}, signature='sv', variant_level=1),
        'ServicesResolved': dbus.Boolean(False, variant_level=1),
    }
    self.AddObject(path, bluez5.DEVICE_IFACE, properties, [
        ('Connect', '', '', _connect),
        ('Disconnect', '', '', _disconnect),
    ])
    device = mockobject.objects[path]
    device.address = address.upper()
    device.display_name = name
    device.behaviour = behaviour
    device.mtu = mtu
    device.connected = False
    device.received = b''
    device.pieces = []
    device.AddProperties(TEST_IFACE, {
        'Received': dbus.String('', variant_level=1),
        'Pieces': dbus.Array([], signature='i', variant_level=1),
    })
    _add_gatt(device)
    self.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}', [
        dbus.ObjectPath(path), {bluez5.DEVICE_IFACE: properties}])
    return path


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='sn', out_signature='')
def Advertise(_self, address, rssi):
    '''The display is heard again, with a new signal strength.'''
    device = _device_of(address)
    _changed(device, bluez5.DEVICE_IFACE, {'RSSI': dbus.Int16(rssi, variant_level=1)})


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='ss', out_signature='')
def SendStatus(_self, address, status):
    '''The display notifies a status (a JSON text).'''
    _notify(_device_of(address), json.loads(status))


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='s', out_signature='')
def DropLink(_self, address):
    '''The display goes away while connected.'''
    _set_link(_device_of(address), False)

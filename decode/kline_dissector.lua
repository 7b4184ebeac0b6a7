-- Wireshark dissector for the pcapng files kline-decode writes: one K-line message a packet,
-- a two-byte header (kind, re-framing flags) before the message's bytes, the direction in the
-- packet's flags. The tables above this part come from the program's own protocol tables.

local kline = Proto("kline", "K-line message (ISO 14230, ISO 9141-2, KW1281, BMW DS2, Honda)")

local f = {
    kind = ProtoField.uint8("kline.kind", "Kind", base.DEC, t.kinds),
    joined = ProtoField.bool("kline.joined", "Joined from several log lines", 8, nil, t.joined_flag),
    split = ProtoField.bool("kline.split", "Split from a shared log line", 8, nil, t.split_flag),
    direction = ProtoField.string("kline.direction", "Direction"),
    format = ProtoField.uint8("kline.format", "Format byte", base.HEX),
    target = ProtoField.uint8("kline.target", "Target address", base.HEX),
    source = ProtoField.uint8("kline.source", "Source address", base.HEX),
    length = ProtoField.uint8("kline.length", "Data length", base.DEC),
    sid = ProtoField.uint8("kline.sid", "Service identifier", base.HEX),
    service = ProtoField.string("kline.service", "Service"),
    nrc = ProtoField.uint8("kline.nrc", "Response code", base.HEX, t.response_codes),
    obd_pid = ProtoField.uint8("kline.obd.pid", "OBD PID", base.HEX, t.obd_pids),
    data = ProtoField.bytes("kline.data", "Data"),
    checksum = ProtoField.uint8("kline.checksum", "Checksum", base.HEX),
    checksum_ok = ProtoField.bool("kline.checksum_ok", "Checksum good"),
    bytes = ProtoField.bytes("kline.bytes", "Bytes"),
}
for name, field in pairs(protocol_fields) do f[name] = field end
kline.fields = f

local kind_number = t.kind_numbers
local ISO14230, ISO9141, RAW = kind_number.iso14230, kind_number.iso9141, kind_number.raw
local NEGATIVE, POSITIVE_BIT = 0x7F, 0x40

local function service_name(sid, first_parameter)
    if sid == NEGATIVE then return "negativeResponse" end
    local request = sid % 0x80 >= POSITIVE_BIT and sid - POSITIVE_BIT or sid
    local name = t.obd_modes[request] or t.services[request]
    if not name then
        return (request == sid and "unknown service " or "unknown response ") .. string.format("%02X", sid)
    end
    if request ~= sid then name = name .. " positive response" end
    return name
end

-- Adds the service and its parameters of the data at `data` (a TvbRange); the Info text.
local function dissect_data(data, tree)
    if data:len() == 0 then return "no data" end
    local sid = data(0, 1):uint()
    tree:add(f.sid, data(0, 1))
    local name = service_name(sid)
    tree:add(f.service, data(0, 1), name)
    if sid == NEGATIVE and data:len() >= 3 then
        local requested = data(1, 1):uint()
        tree:add(f.nrc, data(2, 1))
        local code = data(2, 1):uint()
        local code_name = t.response_codes[code] or (code >= 0x9A and code < 0xFF and "manufacturerSpecific") or "?"
        name = name .. " " .. (t.obd_modes[requested] or t.services[requested] or string.format("%02X", requested))
            .. ": " .. code_name
    elseif (sid == 0x01 or sid == 0x41 or sid == 0x02 or sid == 0x42) and data:len() >= 2 then
        tree:add(f.obd_pid, data(1, 1))
        local pid = t.obd_pids[data(1, 1):uint()]
        if pid then name = name .. ", " .. pid end
    end
    return name
end

local function checksum_of(tvb, from, count)
    local sum = 0
    for i = from, from + count - 1 do sum = (sum + tvb(i, 1):uint()) % 256 end
    return sum
end

function kline.dissector(tvb, pinfo, root)
    if tvb:len() < 3 then return 0 end
    pinfo.cols.protocol = "K-line"
    local kind = tvb(0, 1):uint()
    local tree = root:add(kline, tvb())
    tree:add(f.kind, tvb(0, 1))
    tree:add(f.joined, tvb(1, 1))
    tree:add(f.split, tvb(1, 1))
    local msg = tvb(2):tvb()
    local n = msg:len()
    local direction = t.directions[pinfo.p2p_dir] or "?"
    tree:add(f.direction, direction)
    tree:add(f.bytes, tvb(2))

    local info = t.kinds[kind] or "?"
    local data_at, data_len, addresses
    if kind == ISO14230 and n >= 3 then
        local format = msg(0, 1):uint()
        tree:add(f.format, msg(0, 1))
        local at = 1
        if format >= 0x80 then
            tree:add(f.target, msg(1, 1))
            tree:add(f.source, msg(2, 1))
            addresses = string.format("%02X>%02X", msg(2, 1):uint(), msg(1, 1):uint())
            at = 3
        end
        data_len = format % 64
        if data_len == 0 then
            tree:add(f.length, msg(at, 1))
            data_len = msg(at, 1):uint()
            at = at + 1
        else
            tree:add(f.length, msg(0, 1), data_len)
        end
        data_at = at
    elseif kind == ISO9141 and n >= 5 then
        tree:add(f.format, msg(0, 1))
        tree:add(f.target, msg(1, 1))
        tree:add(f.source, msg(2, 1))
        addresses = string.format("%02X>%02X", msg(2, 1):uint(), msg(1, 1):uint())
        data_at, data_len = 3, n - 4
    end
    if data_at and data_at + data_len < n then
        local data_tree = tree:add(f.data, msg(data_at, data_len))
        info = dissect_data(msg(data_at, data_len), data_tree)
        local cs = msg(n - 1, 1)
        tree:add(f.checksum, cs)
        local ok = checksum_of(msg, 0, n - 1) == cs:uint()
        tree:add(f.checksum_ok, cs, ok)
        if not ok then info = info .. " [bad checksum]" end
    elseif protocol_dissectors[kind] and n >= protocol_min_lengths[kind] then
        info, addresses = protocol_dissectors[kind](msg, tree, f)
    elseif kind == RAW then
        info = info .. " (" .. n .. ")"
    end
    pinfo.cols.info = string.format("%-10s %-5s %s", direction, addresses or "", info)
    return tvb:len()
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, kline)

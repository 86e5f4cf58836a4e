#include "worker_protocol.h"

namespace tolvexserve {
namespace {

using nlohmann::json;

json CallToJson(const CallRecord &call) { return {{"export", call.exportName}, {"code", call.code}, {"s", call.seconds}}; }

CallRecord CallFromJson(const json &value) {
    CallRecord call;
    call.exportName = value.at("export").get<std::string>();
    call.code = value.at("code").get<int>();
    call.seconds = value.at("s").get<double>();
    return call;
}

}  // namespace

const char *WriteKindName(WriteKind kind) {
    switch (kind) {
        case WriteKind::DigitalOutput: return "do";
        case WriteKind::Port: return "port";
        case WriteKind::Da: return "da";
    }
    return "?";
}

std::string FormatTick(const TickReport &tick) {
    json calls = json::array();
    for (const CallRecord &call : tick.calls) calls.push_back(CallToJson(call));
    json value = {{"t", tick.wallMs}, {"late", tick.late}, {"calls", calls}};
    if (tick.digitalInput) value["di"] = *tick.digitalInput;
    if (tick.digitalOutput) value["do"] = *tick.digitalOutput;
    if (!tick.ports.empty()) {
        json ports = json::object();
        for (const auto &[port, v] : tick.ports) ports[std::to_string(port)] = v;
        value["ports"] = ports;
    }
    if (!tick.ad.empty()) {
        json ad = json::array();
        for (const AdValue &a : tick.ad) ad.push_back({{"ch", a.channel}, {"code", a.code}, {"v", a.volts}});
        value["ad"] = ad;
    }
    if (tick.da) value["da"] = *tick.da;
    return json{{"tick", value}}.dump();
}

std::string FormatWriteReply(const WriteReply &reply) {
    return json{{"reply", {{"id", reply.id}, {"call", CallToJson(reply.call)}}}}.dump();
}

std::string FormatWriteRequest(const WriteRequest &request) {
    return json{{"write", WriteKindName(request.kind)},
                {"id", request.id},
                {"target", request.target},
                {"value", request.value}}
        .dump();
}

bool ParseWorkerLine(const std::string &line, WorkerLine *out) {
    const json value = json::parse(line, nullptr, false);
    if (!value.is_object()) return false;
    try {
        if (value.contains("tick")) {
            const json &t = value["tick"];
            WorkerLine result;
            result.kind = WorkerLine::Kind::Tick;
            TickReport &tick = result.tick;
            tick.wallMs = t.at("t").get<long long>();
            tick.late = t.at("late").get<int>();
            for (const json &call : t.at("calls")) tick.calls.push_back(CallFromJson(call));
            if (t.contains("di")) tick.digitalInput = t["di"].get<int>();
            if (t.contains("do")) tick.digitalOutput = t["do"].get<int>();
            if (t.contains("ports"))
                for (auto it = t["ports"].begin(); it != t["ports"].end(); ++it)
                    tick.ports[std::stoi(it.key())] = it.value().get<int>();
            if (t.contains("ad"))
                for (const json &a : t["ad"])
                    tick.ad.push_back({a.at("ch").get<int>(), a.at("code").get<int>(), a.at("v").get<double>()});
            if (t.contains("da")) tick.da = t["da"].get<std::vector<int>>();
            *out = std::move(result);
            return true;
        }
        if (value.contains("reply")) {
            WorkerLine result;
            result.kind = WorkerLine::Kind::Reply;
            result.reply.id = value["reply"].at("id").get<long long>();
            result.reply.call = CallFromJson(value["reply"].at("call"));
            *out = std::move(result);
            return true;
        }
    } catch (const std::exception &) {
        return false;
    }
    return false;
}

bool ParseWriteRequest(const std::string &line, WriteRequest *out) {
    const json value = json::parse(line, nullptr, false);
    if (!value.is_object()) return false;
    try {
        WriteRequest request;
        const std::string kind = value.at("write").get<std::string>();
        if (kind == "do")
            request.kind = WriteKind::DigitalOutput;
        else if (kind == "port")
            request.kind = WriteKind::Port;
        else if (kind == "da")
            request.kind = WriteKind::Da;
        else
            return false;
        request.id = value.at("id").get<long long>();
        request.target = value.at("target").get<int>();
        request.value = value.at("value").get<int>();
        *out = request;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace tolvexserve

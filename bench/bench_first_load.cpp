// An account's first load against a loopback Stripe, beside what a careful script does over
// the same pages: the five event listings and the invoice payments that link charges to
// invoices started together, each paged one page after another over keep-alive connections.
// Printed as ratios measured in the same run.
#include "BenchRuns.h"
#include "LoopbackStripe.h"
#include "engine/RevenueEngine.h"
#include "stripe/RequestBudget.h"
#include "support/StripeBodies.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace StripeBodies;

namespace {

constexpr int eventCount = 5000;
constexpr int paymentCount = eventCount / 5; // one per paid invoice
const QStringList eventTypes{u"invoice.payment_succeeded"_s, u"charge.succeeded"_s, u"customer.subscription.deleted"_s,
                             u"invoice.payment_failed"_s, u"charge.refunded"_s};

Date benchNow()
{
    return Date::fromDateTime(QDateTime::currentDateTimeUtc());
}

// N events of the five types, spread evenly over the last 30 days, and the invoice payment of
// every paid invoice (listed without a type).
StripeListing makeListing(qint64 now)
{
    StripeListing listing;
    const qint64 span = 30 * 86400 - 600;
    for (int i = 0; i < eventCount; ++i) {
        const QString type = eventTypes[i % 5];
        const qint64 created = now - 60 - span * i / eventCount;
        const QString n = QString::number(i);
        QJsonObject object;
        if (type.startsWith(u"invoice"_s))
            object = invoice({.id = u"in_"_s + n, .created = created, .charge = u"ch_i"_s + n}, Shape::Legacy);
        else if (type.startsWith(u"charge"_s))
            object = charge({.id = u"ch_"_s + n, .created = created}, Shape::Legacy);
        else
            object = subscription({.id = u"sub_"_s + n}, Shape::Legacy);
        listing.add(event(u"evt_"_s + n, type, created, object, Shape::Legacy));
        if (type == u"invoice.payment_succeeded"_s)
            listing.add(QJsonObject{{u"id"_s, QString(u"inpay_"_s + n)},
                                    {u"object"_s, u"invoice_payment"_s},
                                    {u"invoice"_s, QString(u"in_"_s + n)},
                                    {u"status"_s, u"paid"_s},
                                    {u"created"_s, double(created)},
                                    {u"payment"_s, QJsonObject{{u"type"_s, u"charge"_s}, {u"charge"_s, QString(u"ch_i"_s + n)}}}});
    }
    listing.finish();
    return listing;
}

// The reference: one listing paged one page after another.
QCoro::Task<int> pageThrough(QNetworkAccessManager &session, QUrl base, QString path, QUrlQuery filter, qint64 since)
{
    int records = 0;
    QString after;
    for (;;) {
        QUrlQuery query = filter;
        query.addQueryItem(u"limit"_s, u"100"_s);
        query.addQueryItem(u"created[gte]"_s, QString::number(since));
        if (!after.isEmpty())
            query.addQueryItem(u"starting_after"_s, after);
        QUrl url = base;
        url.setPath(path);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Basic c2tfbGl2ZV9iZW5jaDo=");
        std::unique_ptr<QNetworkReply> reply(session.get(request));
        co_await reply.get();
        const QJsonObject page = QJsonDocument::fromJson(reply->readAll()).object();
        const QJsonArray data = page.value("data"_L1).toArray();
        records += int(data.size());
        if (!page.value("has_more"_L1).toBool() || data.isEmpty())
            co_return records;
        after = data.last().toObject().value("id"_L1).toString();
    }
}

QCoro::Task<int> referenceLoad(QUrl base, qint64 since)
{
    QNetworkAccessManager session;
    std::vector<QCoro::Task<int>> listings;
    for (const QString &type : eventTypes)
        listings.push_back(pageThrough(session, base, u"/v1/events"_s, QUrlQuery{{u"type"_s, type}}, since));
    listings.push_back(pageThrough(session, base, u"/v1/invoice_payments"_s, QUrlQuery{{u"status"_s, u"paid"_s}}, since));
    int records = 0;
    for (auto &listing : listings)
        records += co_await listing;
    co_return records;
}

QCoro::Task<int> engineLoad(RevenueEngine &engine, Account account, Date since)
{
    auto load = co_await engine.loadFromStripe(account, since);
    co_return load.ok() ? int(load.value().events.size()) : -1;
}

template<typename Start>
double secondsOf(Start start, int &records)
{
    QElapsedTimer timer;
    timer.start();
    records = QCoro::waitFor(start());
    return timer.nsecsElapsed() / 1e9;
}

void BM_FirstLoad(benchmark::State &state)
{
    const int latencyMs = int(state.range(0));
    const Date now = benchNow();
    const StripeListing listing = makeListing(now.unixSecondsTruncated());
    LoopbackStripe stripe(listing, latencyMs);
    QTemporaryDir dir;
    EngineEnvironment env;
    env.storage = Storage(dir.path());
    env.startLoops = false;
    env.endpoints.stripeApi = stripe.baseUrl();
    env.endpoints.icons.enabled = false;
    RevenueEngine engine(env);
    Account account = Account::newAccount(AccountProvider::Stripe);
    account.name = u"Bench"_s;
    account.stripeRestrictedKey = u"sk_live_bench"_s;
    const Date since = now.addingSeconds(-30 * 86400.0);

    for (auto _ : state) {
        int referenceRecords = 0, engineRecords = 0;
        // The better of two runs each, alternating, so a busy moment of the machine weighs less.
        double reference = 1e9, ours = 1e9;
        int peakPerSecond = 0, peakInFlight = 0, requests = 0, referenceRequests = 0;
        const int rounds = BenchRuns::smoke() ? 1 : 2;
        const unsigned long freshSecondMs = BenchRuns::smoke() ? 0 : 1100;
        for (int round = 0; round < rounds; ++round) {
            stripe.resetCounts();
            reference = std::min(reference, secondsOf([&] { return referenceLoad(stripe.baseUrl(), since.unixSecondsTruncated()); },
                                                      referenceRecords));
            referenceRequests = stripe.requests();
            QThread::msleep(freshSecondMs); // a fresh second of request budget
            stripe.resetCounts();
            ours = std::min(ours, secondsOf([&] { return engineLoad(engine, account, since); }, engineRecords));
            peakPerSecond = std::max(peakPerSecond, stripe.peakPerSecond());
            peakInFlight = std::max(peakInFlight, stripe.peakInFlight());
            requests = stripe.requests();
            QThread::msleep(freshSecondMs);
        }
        if (referenceRecords != eventCount + paymentCount || engineRecords <= 0)
            state.SkipWithError("a load did not read every event");
        state.SetIterationTime(ours);
        state.counters["reference_s"] = reference;
        state.counters["ours_s"] = ours;
        state.counters["ratio"] = ours / reference;
        state.counters["requests"] = requests;
        // Against paging each listing one page after another.
        state.counters["requests_ratio"] = double(requests) / std::max(1, referenceRequests);
        state.counters["peak_per_s"] = peakPerSecond;
        state.counters["budget_per_s"] = RequestBudget::liveRequestsPerSecond;
        state.counters["peak_in_flight"] = peakInFlight;
    }
}
BENCHMARK(BM_FirstLoad)->Arg(0)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

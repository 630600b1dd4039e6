// What goes on the wire for every query, and how answers become results or errors.
#include "StripeClientFixture.h"

using namespace Qt::StringLiterals;

namespace {

const Date since = Date::fromUnix(1'700'000'000.9), until = Date::fromUnix(1'700'086'400.2);

// A call checked for its request and, when it fails, for its error; any data is discarded.
using Call = std::function<std::optional<StripeError>(const StripeClient &)>;

template<typename T>
std::optional<StripeError> failure(const Result<T, StripeError> &result)
{
    return result.ok() ? std::nullopt : std::optional(result.error());
}

} // namespace

TEST_F(StripeClientTest, EveryQuerySendsItsMethodPathQueryAndHeadersAndNothingWithoutAKey)
{
    struct Row { const char *name; Call call; QByteArray method; QByteArray path; QByteArray rawQuery;
        QByteArray stripeVersion = "2025-02-24.acacia"; };
    const Row rows[] = {
        {"paid invoices", [](auto &c) { return failure(run(c.fetchPaidInvoices(since))); }, "GET", "/v1/events",
         "type=invoice.payment_succeeded&limit=100&created%5Bgte%5D=1700000000"},
        {"failed payments", [](auto &c) { return failure(run(c.fetchFailedPayments(since))); }, "GET", "/v1/events",
         "type=invoice.payment_failed&limit=100&created%5Bgte%5D=1700000000"},
        {"refunds", [](auto &c) { return failure(run(c.fetchRefunds(since))); }, "GET", "/v1/events",
         "type=charge.refunded&limit=100&created%5Bgte%5D=1700000000"},
        {"standalone charges", [](auto &c) { return failure(run(c.fetchStandaloneCharges(since))); }, "GET",
         "/v1/events", "type=charge.succeeded&limit=100&created%5Bgte%5D=1700000000"},
        {"cancellations", [](auto &c) { return failure(run(c.fetchSubscriptionCancellations(since))); }, "GET",
         "/v1/events", "type=customer.subscription.deleted&limit=100&created%5Bgte%5D=1700000000"},
        {"historical charges with end",
         [](auto &c) { return failure(run(c.fetchSucceededChargesHistorical(since, until))); }, "GET", "/v1/charges",
         "limit=100&created%5Bgte%5D=1700000000&created%5Blte%5D=1700086400"},
        {"historical charges open-ended",
         [](auto &c) { return failure(run(c.fetchSucceededChargesHistorical(since, std::nullopt))); }, "GET",
         "/v1/charges", "limit=100&created%5Bgte%5D=1700000000"},
        {"subscriptions by status", [](auto &c) { return failure(run(c.fetchSubscriptionsByStatus(u"past_due"_s))); },
         "GET", "/v1/subscriptions", "status=past_due&limit=100&expand%5B%5D=data.customer&expand%5B%5D=data.latest_invoice"
         "&expand%5B%5D=data.latest_invoice.charge"},
        {"account", [](auto &c) { return failure(run(c.fetchAccountInfo())); }, "GET", "/v1/account", ""},
        {"retry", [](auto &c) { return failure(run(c.retryInvoice(u"in_1SQ3mNB7WZ01zgkWf9Gh0Jk1"_s))); }, "POST",
         "/v1/invoices/in_1SQ3mNB7WZ01zgkWf9Gh0Jk1/pay", ""},
        {"paid invoice payments", [](auto &c) { return failure(run(c.fetchPaidInvoicePayments(since))); }, "GET",
         "/v1/invoice_payments", "status=paid&limit=100&created%5Bgte%5D=1700000000", "2025-03-31.basil"},
        {"invoice payments of an intent", [](auto &c) { return failure(run(c.fetchPaidInvoicePaymentsByIntent(u"pi_3Q"_s))); },
         "GET", "/v1/invoice_payments", "payment%5Btype%5D=payment_intent&payment%5Bpayment_intent%5D=pi_3Q&status=paid&limit=100",
         "2025-03-31.basil"},
    };
    server.setFallback([](const RecordedRequest &r) {
        return FakeResponse::json(200, r.path == "/v1/account" || r.method == "POST" ? "{}" : R"({"data":[],"has_more":false})");
    });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRecords();
        const std::optional<StripeError> keyless = row.call(client(QString()));
        ASSERT_TRUE(server.requests().isEmpty());
        ASSERT_TRUE(keyless.has_value());
        EXPECT_EQ(keyless->kind(), StripeError::Kind::MissingKey);
        EXPECT_EQ(keyless->description(), u"No Stripe API key configured"_s);
        EXPECT_FALSE(row.call(client()).has_value());
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest &r = server.requests().first();
        EXPECT_EQ(r.method, row.method);
        EXPECT_EQ(r.path, row.path);
        EXPECT_EQ(r.rawQuery, row.rawQuery);
        EXPECT_EQ(r.header("Authorization"), "Basic cmtfdGVzdF81MUFiYzo=");
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.header("Stripe-Version"), row.stripeVersion);
        EXPECT_TRUE(r.body.isEmpty());
    }
}

TEST_F(StripeClientTest, InvoiceIdsThatAreNotPlainStripeIdsAreRefusedUnsent)
{
    const QString badIds[] = {u""_s, u"in_1/../../v1/charges"_s, u"in_1?expand[]=x"_s, u"in 1"_s, u"in_1%2F"_s,
                              u"in_1#x"_s, u"in_\u00fc"_s, u"in-1"_s};
    for (const QString &id : badIds) {
        SCOPED_TRACE(id.toStdString());
        const auto result = run(client().retryInvoice(id));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), StripeError::Kind::InvalidRequest);
        EXPECT_TRUE(result.error().description().startsWith(u"Not a Stripe invoice id"_s));
        EXPECT_EQ(result.error().status(), 0);
        EXPECT_EQ(run(client().fetchPaidInvoicePaymentsByIntent(id)).error().kind(), StripeError::Kind::InvalidRequest);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(StripeClientTest, RetryAnswersTrueOrCarriesStripesRefusal)
{
    const QByteArray declined = StripeBodies::error(u"card_error"_s, u"card_declined"_s,
                                                    u"Your card has insufficient funds."_s, u"insufficient_funds"_s);
    // name, Stripe's answer, whether it counts as paid
    const std::tuple<const char *, FakeResponse, bool> rows[] = {
        {"paid", FakeResponse::json(200, R"({"id":"in_1","status":"paid"})"), true},
        {"accepted without body", FakeResponse{202, {}, {}}, true},
        {"declined", FakeResponse::json(402, declined), false},
    };
    for (const auto &[name, response, ok] : rows) {
        SCOPED_TRACE(name);
        server.clearRecords();
        server.setHandler("POST", "/v1/invoices/in_1/pay", [&](const RecordedRequest &) { return response; });
        const auto result = run(client().retryInvoice(u"in_1"_s));
        ASSERT_EQ(server.requests().size(), 1);
        ASSERT_EQ(result.ok(), ok);
        if (ok) {
            EXPECT_TRUE(result.value());
            continue;
        }
        EXPECT_EQ(result.error().status(), 402);
        EXPECT_EQ(result.error().body(), QString::fromUtf8(declined));
        EXPECT_EQ(result.error().description(), u"Stripe HTTP 402: "_s + QString::fromUtf8(declined));
    }
    EXPECT_EQ(StripeClient::parseHumanError(declined), u"Insufficient funds on card"_s);
}

TEST_F(StripeClientTest, HttpErrorsKeepStatusAndRawBody)
{
    // name, status, body, the error's description
    const std::tuple<const char *, int, QByteArray, QString> rows[] = {
        {"invalid key", 401, R"({"error":{"message":"Invalid API Key provided: rk_test_***3dZx","type":"invalid_request_error"}})",
         uR"(Stripe HTTP 401: {"error":{"message":"Invalid API Key provided: rk_test_***3dZx","type":"invalid_request_error"}})"_s},
        {"plain text", 500, "upstream exploded\n", u"Stripe HTTP 500: upstream exploded\n"_s},
        {"not UTF-8", 502, QByteArray("\xff\xfe broken", 9), u"Stripe HTTP 502: "_s},
        {"empty body", 400, QByteArray(), u"Stripe HTTP 400: "_s},
    };
    for (const auto &[name, status, body, description] : rows) {
        SCOPED_TRACE(name);
        server.clearRecords();
        server.setHandler("GET", "/v1/events", [&](const RecordedRequest &) { return FakeResponse::json(status, body); });
        const auto result = run(client().fetchSubscriptionCancellations(since));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), StripeError::Kind::Http);
        EXPECT_EQ(result.error().status(), status);
        EXPECT_EQ(result.error().description(), description);
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST_F(StripeClientTest, RedirectsAreNotFollowedSoTheKeyStaysWithStripe)
{
    FakeHttpServer elsewhere;
    elsewhere.setFallback([](const RecordedRequest &) { return FakeResponse::json(200, "{}"); });
    const QByteArray target = elsewhere.baseUrl().toEncoded() + "/v1/account";
    server.setHandler("GET", "/v1/account", [&target](const RecordedRequest &) {
        return FakeResponse{302, {}, {{"Location", target}}};
    });
    const auto result = run(client().fetchAccountInfo());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), StripeError::Kind::Decoding);
}

#pragma once

#include "common/config_sistema.h"
#include "service/dm_rest.h"
#include "sim/simulador.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <memory>

namespace tarvix::teste {

inline const QString CnpjLoja = QStringLiteral("12345678000195");

// A simulator on 127.0.0.1, a temporary program folder and a service object pointed at the simulator.
class ServicoTeste : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs before the simulator starts (configuration that needs the program folder).
    virtual void preparaSimulador() {}

    // Day log of the program folder ("" when nothing was logged).
    QString log() const;
    // Requests the simulator received for one function.
    std::vector<sim::Requisicao> requisicoes(const QString& funcao) const;
    // Discovery against the simulator, checked.
    void descobreServidor();

    PastaPrograma pasta;
    sim::Simulador sim;
    common::TAplicacao app;
    std::unique_ptr<service::TDMRest> rest;
};

// Demo folder in the program folder `pasta`: "VortaCon.ini" on SQLite, the store database "loja01" with its
// schema and the one store row (code 1, CnpjLoja, "LOJA CENTRO").
void CriaPastaDemoUmaLoja(PastaPrograma& pasta);

// Sets an environment variable for the life of the object.
class Ambiente {
public:
    Ambiente(const char* nome, const QByteArray& valor);
    ~Ambiente();

private:
    const char* m_nome;
    QByteArray m_antes;
    bool m_tinha;
};

} // namespace tarvix::teste

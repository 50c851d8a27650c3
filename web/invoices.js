// The invoice list: one row per completed payment with its amounts and its
// PDF button, every cell set as text. Shared by the account page's invoices
// section (TL_INVOICE_LIST) and the standalone invoices page, which loads
// the list itself.
(function () {
  "use strict";

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function errorText(error) {
    if (error && typeof error === "object" && error.message) return String(error.message);
    return String(error);
  }

  function cell(value) {
    var node = document.createElement("td");
    node.textContent = text(value);
    return node;
  }

  function formatDate(value) {
    var raw = text(value);
    if (!raw) return "No expiry";
    var iso = raw.replace(" ", "T");
    if (iso.indexOf("Z") < 0) iso += "Z";
    var date = new Date(iso);
    if (isNaN(date.getTime())) return raw;
    return date.toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
  }

  function money(amount, currency) {
    var number = Number(amount);
    if (isNaN(number)) number = 0;
    var code = text(currency) || "EUR";
    try {
      return new Intl.NumberFormat(undefined, { style: "currency", currency: code }).format(number / 100);
    } catch (error) {
      return (number / 100).toFixed(2) + " " + code;
    }
  }

  function download(button, invoice) {
    button.disabled = true;
    return window.TLDesktop.invoke("download_invoice", {
      url: text(invoice.url),
      suggestedName: (text(invoice.number) || "Tessolume-invoice") + ".pdf"
    }).catch(function (error) {
      window.alert(errorText(error));
    }).then(function () {
      button.disabled = false;
    });
  }

  function row(invoice) {
    var tr = document.createElement("tr");
    tr.appendChild(cell(text(invoice.purchase) || "Payment"));
    tr.appendChild(cell(formatDate(invoice.paidAt)));
    tr.appendChild(cell(money(invoice.amountSubtotal, invoice.currency)));
    tr.appendChild(cell(money(invoice.amountTax, invoice.currency)));
    tr.appendChild(cell(money(invoice.amountTotal, invoice.currency)));
    var last = cell("");
    if (text(invoice.url)) {
      var button = document.createElement("button");
      button.type = "button";
      button.className = "invoice-link";
      button.textContent = "PDF";
      button.addEventListener("click", function () { download(button, invoice); });
      last.appendChild(button);
      if (text(invoice.number)) last.appendChild(document.createTextNode(" · " + text(invoice.number)));
    } else {
      last.className = "invoice-processing";
      last.textContent = "Processing";
    }
    tr.appendChild(last);
    return tr;
  }

  // Asks for the list and fills the status line, the table wrapper and its
  // body (the elements of either page).
  function load(status, wrap, rows) {
    status.textContent = "Loading invoices…";
    status.hidden = false;
    wrap.hidden = true;
    rows.textContent = "";
    return window.TLDesktop.invoke("list_invoices").then(function (list) {
      status.hidden = true;
      if (!Array.isArray(list) || list.length === 0) {
        status.textContent = "No invoices are available yet.";
        status.hidden = false;
        return;
      }
      list.forEach(function (invoice) { rows.appendChild(row(invoice || {})); });
      wrap.hidden = false;
    }, function (error) {
      status.textContent = errorText(error);
      status.hidden = false;
    });
  }

  window.TL_INVOICE_LIST = { cell: cell, formatDate: formatDate, money: money, row: row, load: load };

  if (document.body && document.body.hasAttribute("data-invoices-page")) {
    load(document.getElementById("invoice-status"), document.getElementById("invoice-table-wrap"),
      document.getElementById("invoice-rows"));
  }
})();

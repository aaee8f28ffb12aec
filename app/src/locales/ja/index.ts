import account from "./account";
import admin from "./admin";
import appHeader from "./appHeader";
import appUpdate from "./appUpdate";
import buy from "./buy";
import category from "./category";
import common from "./common";
import download from "./download";
import home from "./home";
import nav from "./nav";
import order from "./order";
import support from "./support";

export default {
  home,
  category,
  buy,
  common,
  order,
  account,
  support,
  nav,
  appHeader,
  appUpdate,
  download,
  admin,
};

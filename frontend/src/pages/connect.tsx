import "../styles/core.css";
import { mountPage } from "./mount";

mountPage(<div data-component="ConnectPage" />);
